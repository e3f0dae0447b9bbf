// BWindow: a top-level window with its own thread, in which its messages and hooks run one at a
// time with the toolkit locked. Only B_TITLED_WINDOW and the flag B_NOT_RESIZABLE are
// supported; workspaces are ignored beyond B_CURRENT_WORKSPACE (X11 has no such notion here).
// A shortcut's target is a view, and its message goes to the window's MessageReceived (views here
// handle no messages, so they hand every one on, as a view that does not handle it does).
#ifndef QUORELL_PLATFORM_WINDOW_H
#define QUORELL_PLATFORM_WINDOW_H

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Looper.h"
#include "Rect.h"

class BListView;
class BView;
namespace platform {
struct WindowPeer;
}

enum window_type { B_TITLED_WINDOW = 1 };
constexpr uint32 B_NOT_RESIZABLE = 0x00000002;
constexpr uint32 B_CURRENT_WORKSPACE = 0;

class BWindow : public BLooper {
public:
    // `frame` places the content area on screen, both edges included.
    BWindow(BRect frame, const char* title, window_type type, uint32 flags,
            uint32 workspace = B_CURRENT_WORKSPACE);
    // Deletes the views attached to the window. Call Quit(), not delete, on a shown window.
    ~BWindow() override;

    void AddChild(BView* child);
    bool RemoveChild(BView* child);
    int32 CountChildren() const { return static_cast<int32>(fChildren.size()); }
    BView* ChildAt(int32 index) const;
    BView* FindView(const char* name) const;

    // Command (Ctrl on X11) with `key` and `modifiers` (B_SHIFT_KEY, B_CONTROL_KEY,
    // B_OPTION_KEY) posts a copy of `message` to the window, which takes ownership of it; one of
    // the same key and modifiers is replaced. Menu items' shortcuts come first. With a `target`,
    // the key is taken only while that view is in the window, and is the view's own shortcut for
    // a screen reader.
    void AddShortcut(uint32 key, uint32 modifiers, BMessage* message);
    void AddShortcut(uint32 key, uint32 modifiers, BMessage* message, BView* target);
    void RemoveShortcut(uint32 key, uint32 modifiers);
    bool HasShortcut(uint32 key, uint32 modifiers) const;

    void SetTitle(const char* title);
    // The title last set, at once, even before the window system shows it.
    const char* Title() const { return fTitle.c_str(); }
    BRect Frame() const { return fFrame; }
    uint32 Flags() const { return fFlags; }

    // The first Show starts the window's thread.
    virtual void Show();
    // Brings a shown window to the front.
    void Activate(bool active = true);

    // B_QUIT_REQUESTED asks QuitRequested and quits when it agrees (the close button sends it).
    // Quit hides the window, ends its thread and deletes it.
    void Quit() override;
    void DispatchMessage(BMessage* message) override;

    bool Lock() override;
    void Unlock() override;

protected:
    bool InLooperThread() const override;

private:
    friend class BApplication;  // its quit asks shown windows and deletes the others

    void Loop();
    void Destroy();
    // After a message: where the control with the keyboard left, the first control takes it.
    void HandFocusOn();
    void KeepMenuBarsOnTop();
    // The window's thread: the attached list a list message names, or null.
    BListView* FindList(const BMessage* message) const;

    // The peer's contents are the main thread's (Window.cpp).
    const BRect fFrame;
    const uint32 fFlags;
    const std::unique_ptr<platform::WindowPeer> fPeer;

    // The window's lock: its own thread holds it around each message; other threads take it
    // with Lock(). Before the first Show the thread that made the window may go without it.
    std::recursive_mutex fLock;
    // State below is protected by fLock.
    std::string fTitle;
    std::vector<BView*> fChildren;

    // Set by the first Show, in the thread that owns the window until then; read by Quit and
    // the application's quit, which that thread orders after Show.
    bool fShownOnce = false;
    std::thread fThread;  // started by the first Show; joined by Destroy in the main thread
    // Set by the window's thread as it starts; read in any thread.
    std::atomic<std::thread::id> fThreadId{};
    // The window's thread only.
    bool fQuitting = false;
};

#endif
