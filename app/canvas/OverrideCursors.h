#pragma once
// Override cursors pushed by one owner and counted, so the owner pops exactly what it pushed.

namespace tarlo {

class OverrideCursors {
  public:
    OverrideCursors() = default;
    OverrideCursors(const OverrideCursors&) = delete;
    OverrideCursors& operator=(const OverrideCursors&) = delete;
    ~OverrideCursors() { popTo(0); }

    void push(int shape); // a Qt::CursorShape
    void popTo(int depth);
    int depth() const { return depth_; }

  private:
    int depth_ = 0;
};

} // namespace tarlo
