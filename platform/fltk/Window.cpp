// A window's life, from construction to delete, and who may delete it.
//
// Made (in any thread): the constructor builds the toolkit window in the main thread, waiting
// for it, and registers the window with the application. The window has no thread yet; the
// thread that made it owns it and may delete it itself or call Quit, which deletes it at once.
// The application's quit asks such a window's QuitRequested in the main thread and quits it.
//
// Shown: the first Show starts the window's thread (Loop). From then on the window owns itself
// and nobody may delete it: Quit is the only way to end it. In the window's thread Quit ends the
// loop after the current message; from any other thread it posts kQuitNow, so the quit always
// happens in the window's thread, between messages. The application's quit asks each shown
// window with kQuitAsked, in the window's thread too.
//
// Ending: when the loop ends, the window's thread closes the queue (later posts fail), posts
// Destroy to the main thread as its last act and returns.
//
// Deleted: Destroy, always in the main thread, is the one place where the layer deletes a
// window, shown or not (apart from that, only an owner deletes, and only a window it never
// showed). It hides the toolkit window and joins the finished thread if there was one, then
// deletes. The destructor deletes the attached views and the toolkit window and unregisters
// from the application, whose Run ends once it is quitting and has no window left.
//
// Lambdas capturing `this`: the toolkit's calls (title, show, raise) are handed to the
// main thread as tasks, which run in the order they were posted. Each is posted by the
// window's thread or, before Show, by the window's owner, so each is queued before the Destroy
// that the window's thread posts last: no task outlives its window.
#include "Window.h"

#include <FL/Fl.H>

#include <algorithm>
#include <cassert>
#include <cstring>
#include <system_error>

#include "Application.h"
#include "Frames.h"
#include "IconImage.h"
#include "ListView.h"
#include "MenuBar.h"
#include "Toolkit.h"
#include "View.h"
#include "ViewPeer.h"
#include "WindowPeer.h"
#include "fltk/access/AccessHooks.h"
#include "fltk/menus/MenuShortcut.h"
#include "fltk/menus/MenuState.h"
#include "internal/CurrentWindow.h"
#include "internal/Diagnostics.h"
#include "internal/MessageCodes.h"
#include "internal/MessageQueue.h"
#include "internal/ViewTree.h"
#include "internal/WindowClass.h"
#include "launch/TerminationSignals.h"

// The window that has the X input focus: the toolkit tracks it and does not declare it.
extern Fl_Window* fl_xfocus;

namespace {

using platform::kQuitAsked;
using platform::kQuitNow;

constexpr int kIconSize = 32;  // the application's large icon, B_LARGE_ICON

void CloseClicked(Fl_Widget* widget, void*) {
    // The toolkit also calls this for Escape; only the close button closes a window.
    if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) return;
    static_cast<platform::WindowWidget*>(widget)->owner->PostMessage(B_QUIT_REQUESTED);
}

}  // namespace

BListView* BWindow::FindList(const BMessage* message) const {
    // The list may have been detached or deleted since its widget posted: then nothing is found.
    int32 token = 0;
    if (message->FindInt32(platform::kListField, &token) != B_OK) return nullptr;
    return static_cast<BListView*>(platform::FindInTree(fChildren, [token](BView* view) {
        auto* list = dynamic_cast<BListView*>(view);
        return list && list->fToken == token;
    }));
}

BWindow::BWindow(BRect frame, const char* title, window_type, uint32 flags, uint32)
    : fFrame(frame),
      fFlags(flags),
      fPeer(std::make_unique<platform::WindowPeer>()),
      fTitle(title ? title : "") {
    platform::RunInMainThreadAndWait([this] {
        assert(platform::IsMainThread());  // the toolkit makes windows there only
        platform::OpenDisplay();
        // Created at the screen's scale; Frame() goes on answering in the program's coordinates.
        const platform::PixelBox box = platform::WindowBox(fFrame);
        Fl_Group::current(nullptr);
        fPeer->window = std::make_unique<platform::WindowWidget>(box.x, box.y, box.w, box.h, this);
        const int w = box.w;
        const int h = box.h;
        fPeer->window->end();
        fPeer->window->copy_label(fTitle.c_str());
        fPeer->window->callback(CloseClicked);
        if (fFlags & B_NOT_RESIZABLE) {
            fPeer->window->size_range(w, h, w, h);
        } else {
            fPeer->window->resizable(nullptr);
            fPeer->window->size_range(1, 1);
        }
        fPeer->xclass = platform::WindowClassOf(be_app ? be_app->Signature() : nullptr);
        fPeer->window->xclass(fPeer->xclass.c_str());
    });
    if (be_app) be_app->AddWindow(this);
}

BWindow::~BWindow() {
    platform::RunInMainThreadAndWait([this] {
        assert(platform::IsMainThread());
        platform::DeleteChildren(this);
        fPeer->window.reset();
    });
    if (be_app) be_app->RemoveWindow(this);
}

void BWindow::AddChild(BView* child) {
    if (child == nullptr || child->fParent || child->fWindow) return;
    fChildren.push_back(child);
    child->SetWindow(this);
    fPeer->window->add(child->Peer()->widget);
    child->Place();
    child->NotifyAttached(true);
    KeepMenuBarsOnTop();
    fPeer->window->redraw();
}

bool BWindow::RemoveChild(BView* child) {
    auto it = std::find(fChildren.begin(), fChildren.end(), child);
    if (child == nullptr || it == fChildren.end()) return false;
    child->ReleaseFocus();
    fPeer->window->remove(child->Peer()->widget);
    fChildren.erase(it);
    child->SetWindow(nullptr);
    child->NotifyAttached(false);
    KeepMenuBarsOnTop();
    fPeer->window->redraw();
    return true;
}

void BWindow::KeepMenuBarsOnTop() {
    auto& bars = fPeer->window->menuBars;
    bars.clear();
    for (BView* child : fChildren) {
        if (dynamic_cast<BMenuBar*>(child)) bars.push_back(child->Peer()->widget);
    }
    // Last in the toolkit's order: drawn after, and offered clicks before, the other children.
    for (Fl_Widget* bar : bars) {
        fPeer->window->remove(bar);
        fPeer->window->add(bar);
    }
}

BView* BWindow::ChildAt(int32 index) const {
    if (index < 0 || index >= CountChildren()) return nullptr;
    return fChildren[index];
}

BView* BWindow::FindView(const char* name) const {
    if (name == nullptr) return nullptr;
    return platform::FindInTree(
        fChildren, [name](BView* view) { return std::strcmp(view->Name(), name) == 0; });
}

void BWindow::AddShortcut(uint32 key, uint32 modifiers, BMessage* message) {
    AddShortcut(key, modifiers, message, nullptr);
}

void BWindow::AddShortcut(uint32 key, uint32 modifiers, BMessage* message, BView* target) {
    std::unique_ptr<BMessage> owned(message);
    if (owned == nullptr || key == 0 || key > 0xff) return;
    modifiers &= B_SHIFT_KEY | B_CONTROL_KEY | B_OPTION_KEY;
    RemoveShortcut(key, modifiers);
    // The same conversion as a menu item's: the key test and the screen reader's form agree.
    const platform::MenuShortcut forms = platform::ShortcutOf(static_cast<char>(key), modifiers);
    platform::WindowWidget::Shortcut shortcut;
    shortcut.key = key;
    shortcut.modifiers = modifiers;
    shortcut.keys = forms.keys;
    shortcut.binding = forms.binding;
    shortcut.text = forms.modifiers + forms.key;
    shortcut.message = std::move(owned);
    shortcut.target = target;
    platform::LockToolkit();
    fPeer->window->shortcuts.push_back(std::move(shortcut));
    platform::UnlockToolkit();
}

void BWindow::RemoveShortcut(uint32 key, uint32 modifiers) {
    modifiers &= B_SHIFT_KEY | B_CONTROL_KEY | B_OPTION_KEY;
    const platform::MenuShortcut forms = platform::ShortcutOf(static_cast<char>(key), modifiers);
    platform::LockToolkit();
    auto& shortcuts = fPeer->window->shortcuts;
    shortcuts.erase(std::remove_if(shortcuts.begin(), shortcuts.end(),
                                   [&](const auto& s) { return s.keys == forms.keys; }),
                    shortcuts.end());
    platform::UnlockToolkit();
}

bool BWindow::HasShortcut(uint32 key, uint32 modifiers) const {
    modifiers &= B_SHIFT_KEY | B_CONTROL_KEY | B_OPTION_KEY;
    const platform::MenuShortcut forms = platform::ShortcutOf(static_cast<char>(key), modifiers);
    platform::LockToolkit();
    const auto& shortcuts = fPeer->window->shortcuts;
    const bool has = std::any_of(shortcuts.begin(), shortcuts.end(),
                                 [&](const auto& s) { return s.keys == forms.keys; });
    platform::UnlockToolkit();
    return has;
}

void BWindow::SetTitle(const char* title) {
    fTitle = title ? title : "";
    // The toolkit sets titles in the main thread, later; Title() answers from the copy at once.
    std::string copy = fTitle;
    auto apply = [this, copy] {
        assert(platform::IsMainThread());
        if (fPeer->window) fPeer->window->copy_label(copy.c_str());
    };
    platform::RunInMainThreadOrPost(apply);
}

void BWindow::Show() {
    if (!fShownOnce) {
        fShownOnce = true;
        size_t size = 0;
        const void* icon =
            BApplication::AppResources()->LoadResource('ICON', "BEOS:L:STD_ICON", &size);
        if (icon && size == kIconSize * kIconSize) {
            const auto* pixels = static_cast<const uint8*>(icon);
            fPeer->icon = platform::IconImage(pixels, kIconSize, kIconSize);
            const int scaled = platform::ToPixels(static_cast<float>(kIconSize));
            if (scaled > kIconSize) {
                fPeer->scaledIcon = platform::IconImage(pixels, kIconSize, scaled);
            }
        }
        try {
            // Signals to end the program go to the main thread, which quits.
            const platform::TerminationSignalsBlocked inTheThread;
            fThread = std::thread(&BWindow::Loop, this);
        } catch (const std::system_error& error) {
            // A window without its thread would never answer: there is no going on.
            platform::ExitFatally("cannot start the thread of window \"%s\": %s", fTitle.c_str(),
                                  error.what());
        }
    }
    auto show = [this] {
        assert(platform::IsMainThread());
        if (fPeer->scaledIcon) {
            const Fl_RGB_Image* icons[] = {fPeer->icon.get(), fPeer->scaledIcon.get()};
            fPeer->window->icons(icons, 2);
        } else if (fPeer->icon) {
            fPeer->window->icon(fPeer->icon.get());
        }
        fPeer->window->accessAfterDrawing = true;
        fPeer->window->show();
    };
    platform::RunInMainThreadOrPost(show);
}

void BWindow::Activate(bool active) {
    if (!active || !fShownOnce) return;
    // On a window that is up, show() raises it and asks the window manager for the focus.
    auto raise = [this] {
        assert(platform::IsMainThread());
        if (!fPeer->window || !fPeer->window->shown()) return;
        // An open menu closes first: the window comes to the front ready for input, and a
        // pull-down left open would end up under it, out of sight and holding the keyboard.
        // The main thread holds the toolkit lock, under which the window's views change.
        for (int32 i = 0; i < CountChildren(); ++i) {
            if (auto* bar = dynamic_cast<BMenuBar*>(ChildAt(i))) {
                if (platform::MenuBarState* menus = platform::MenuBarStateOf(bar)) menus->Close();
            }
        }
        fPeer->window->show();
    };
    platform::RunInMainThreadOrPost(raise);
}

bool BWindow::Lock() {
    fLock.lock();
    platform::LockToolkit();
    return true;
}

void BWindow::Unlock() {
    platform::UnlockToolkit();
    fLock.unlock();
}

bool BWindow::InLooperThread() const {
    return fThreadId.load() == std::this_thread::get_id();
}

void BWindow::Quit() {
    if (!fShownOnce) {
        // Never shown: no thread to end; the owner calls this and may not touch it afterwards.
        platform::RunInMainThreadAndWait([this] { Destroy(); });
        return;
    }
    if (InLooperThread()) {
        // Only while handling one of this window's messages: the loop looks at it afterwards.
        assert(platform::CurrentWindow() == this);
        fQuitting = true;  // the loop ends after the current message
    } else {
        PostMessage(kQuitNow);
    }
}

void BWindow::DispatchMessage(BMessage* message) {
    switch (message->what) {
        case B_QUIT_REQUESTED:
            if (QuitRequested()) Quit();
            break;
        case kQuitAsked:
            if (QuitRequested()) {
                Quit();
            } else if (be_app) {
                be_app->PostMessage(platform::kQuitRefused);
            }
            break;
        case kQuitNow:
            Quit();
            break;
        case platform::kListClicked:
        case platform::kListKey:
            if (BListView* list = FindList(message)) list->HandleInput(message);
            break;
        default:
            MessageReceived(message);
    }
}

void BWindow::Loop() {
    fThreadId = std::this_thread::get_id();
    while (!fQuitting) {
        std::unique_ptr<BMessage> message = Queue().Pop();
        Lock();
        platform::SetCurrentWindow(this);
        HandleMessage(message.get());
        platform::SetCurrentWindow(nullptr);
        HandFocusOn();
        platform::AccessMayHaveChanged();
        Unlock();  // wakes the main thread, which redraws, when something changed on screen
        message.reset();
    }
    Queue().Close();
    platform::PostToMainThread([this] { Destroy(); });
}

void BWindow::HandFocusOn() {
    // The control with the keyboard left the window during the message (a mode switch detached
    // it): while the window has the input focus, the first control of what is shown now takes
    // it, so that the keyboard and a screen reader are not left on nothing.
    platform::WindowWidget* window = fPeer->window.get();
    if (!window->focusLeft) return;
    window->focusLeft = false;
    Fl_Widget* focus = Fl::focus();
    if (fl_xfocus == window && (focus == nullptr || focus == window)) window->FocusFirstControl();
}

void BWindow::Destroy() {
    assert(platform::IsMainThread());  // the toolkit hides and deletes windows there only
    if (fShownOnce) {
        fPeer->window->hide();
        fThread.join();  // the loop has ended; the thread is returning
    }
    delete this;
}
