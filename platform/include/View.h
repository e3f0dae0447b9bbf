// BView: a rectangle of a window with children. Frames are in the parent's coordinates, both
// edges included. No drawing API (Draw, StrokeLine, fonts): views here are the toolkit's widgets.
// Resizing modes are kept and reported, not applied: windows of this layer do not resize views.
#ifndef QUORELL_PLATFORM_VIEW_H
#define QUORELL_PLATFORM_VIEW_H

#include <memory>
#include <string>
#include <vector>

#include "InterfaceDefs.h"
#include "Rect.h"

class BWindow;
namespace platform {
struct ViewPeer;
}

class BView {
public:
    BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags);
    BView(const BView&) = delete;
    BView& operator=(const BView&) = delete;
    // Deletes the children too.
    virtual ~BView();

    // Appends after the existing children.
    void AddChild(BView* child);
    // Detaches without deleting; the child keeps its state. False, doing nothing, when `child`
    // is not a child of this view.
    bool RemoveChild(BView* child);
    int32 CountChildren() const { return static_cast<int32>(fChildren.size()); }
    BView* ChildAt(int32 index) const;
    BView* Parent() const { return fParent; }
    BWindow* Window() const;

    const char* Name() const { return fName.c_str(); }
    BRect Frame() const { return fFrame; }
    BRect Bounds() const { return BRect(0, 0, fFrame.Width(), fFrame.Height()); }
    uint32 ResizingMode() const { return fResizingMode; }
    uint32 Flags() const { return fFlags; }

    // Moves the frame's top-left corner to (x, y) of the parent.
    void MoveTo(float x, float y);

    void SetViewColor(rgb_color colour);
    void SetViewColor(uchar r, uchar g, uchar b, uchar a = 255) { SetViewColor({r, g, b, a}); }
    rgb_color ViewColor() const { return fViewColor; }

    void MakeFocus(bool focus = true);
    bool IsFocus() const;

    virtual void AttachedToWindow() {}
    virtual void DetachedFromWindow() {}

    // The toolkit's side of the view; for the layer and its tests.
    platform::ViewPeer* Peer() const { return fPeer.get(); }

protected:
    // Subclasses hand in the peer that holds their own widget.
    BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags,
          std::unique_ptr<platform::ViewPeer> peer);
    // Puts the widget on the view's frame in the window's coordinates (the frame offset by the
    // parents' origins). The default covers exactly that frame; controls grow to fit their label
    // and lists make room for their scroll view.
    virtual void PlaceWidget(BRect inWindow);
    // Places the widget again from the frame, after the frame or the widget's needs changed.
    void Place();

private:
    friend class BWindow;
    void SetWindow(BWindow* window);
    void NotifyAttached(bool attached);
    void ReleaseFocus();

    const std::string fName;
    const uint32 fResizingMode;
    const uint32 fFlags;
    const std::unique_ptr<platform::ViewPeer> fPeer;
    // State below belongs to the thread that made the view until it is attached to a shown
    // window; from then on it is protected by that window's lock.
    BRect fFrame;
    rgb_color fViewColor = {255, 255, 255, 255};
    BView* fParent = nullptr;
    BWindow* fWindow = nullptr;  // set on views attached directly to a window
    std::vector<BView*> fChildren;
};

#endif
