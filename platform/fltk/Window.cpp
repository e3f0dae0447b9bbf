#include "../Window.h"

#include <FL/Fl.H>

#include <algorithm>
#include <system_error>

#include "../Application.h"
#include "../MenuBar.h"
#include "../View.h"
#include "../internal/MessageQueue.h"
#include "Exit.h"
#include "Peers.h"
#include "Toolkit.h"

namespace {

using platform::kQuitAsked;
using platform::kQuitNow;

void CloseClicked(Fl_Widget* widget, void*) {
    // The toolkit also calls this for Escape; only the close button closes a window.
    if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) return;
    static_cast<platform::WindowWidget*>(widget)->owner->PostMessage(B_QUIT_REQUESTED);
}

}  // namespace

BWindow::BWindow(BRect frame, const char* title, window_type type, uint32 flags, uint32)
    : fFrame(frame),
      fTitle(title ? title : ""),
      fType(type),
      fFlags(flags),
      fPeer(std::make_unique<platform::WindowPeer>()) {
    platform::RunInMainThread([this] {
        platform::OpenDisplay();
        Fl_Group::current(nullptr);
        const int w = fFrame.IntegerWidth() + 1;
        const int h = fFrame.IntegerHeight() + 1;
        fPeer->window = std::make_unique<platform::WindowWidget>(
            this, static_cast<int>(fFrame.left), static_cast<int>(fFrame.top), w, h);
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
    platform::RunInMainThread([this] {
        while (!fChildren.empty()) {
            BView* child = fChildren.back();
            RemoveChild(child);
            delete child;
        }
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
    std::vector<BView*> pending(fChildren.begin(), fChildren.end());
    while (!pending.empty()) {
        BView* view = pending.back();
        pending.pop_back();
        if (std::string(view->Name()) == name) return view;
        for (int32 i = 0; i < view->CountChildren(); ++i) pending.push_back(view->ChildAt(i));
    }
    return nullptr;
}

void BWindow::SetTitle(const char* title) {
    fTitle = title ? title : "";
    // The toolkit sets titles in the main thread, later; Title() answers from the copy at once.
    std::string copy = fTitle;
    auto apply = [this, copy] {
        if (fPeer->window) fPeer->window->copy_label(copy.c_str());
    };
    platform::InMainThread(apply);
}

void BWindow::Show() {
    if (!fShownOnce) {
        fShownOnce = true;
        size_t size = 0;
        const void* icon =
            BApplication::AppResources()->LoadResource('ICON', "BEOS:L:STD_ICON", &size);
        if (icon && size == 32 * 32) {
            fPeer->icon = platform::IconImage(static_cast<const uint8*>(icon), 32);
        }
        try {
            fThread = std::thread(&BWindow::Loop, this);
        } catch (const std::system_error& error) {
            // A window without its thread would never answer: there is no going on.
            platform::ExitFatally("cannot start the thread of window \"%s\": %s", fTitle.c_str(),
                                  error.what());
        }
    }
    fHidden = false;
    auto show = [this] {
        if (fPeer->icon) fPeer->window->icon(fPeer->icon.get());
        fPeer->window->show();
    };
    platform::InMainThread(show);
}

void BWindow::Hide() {
    fHidden = true;
    auto hide = [this] { fPeer->window->hide(); };
    platform::InMainThread(hide);
}

void BWindow::Activate(bool active) {
    if (!active || fHidden) return;
    // On a window that is up, show() raises it and asks the window manager for the focus.
    auto raise = [this] {
        if (fPeer->window && fPeer->window->shown()) fPeer->window->show();
    };
    platform::InMainThread(raise);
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
        // Never shown: no thread to end.
        platform::RunInMainThread([this] { delete this; });
        return;
    }
    if (InLooperThread()) {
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
        const bool redraw = Fl::damage() != 0;
        Unlock();
        message.reset();
        // The main thread redraws; wake it only when something changed on screen.
        if (redraw) platform::WakeMainThread();
    }
    Queue().Close();
    platform::PostToMainThread([this] { Destroy(); });
}

void BWindow::Destroy() {
    fPeer->window->hide();
    fThread.join();
    delete this;
}
