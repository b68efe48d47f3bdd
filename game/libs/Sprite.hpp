// A Sprite wraps one display group, its view: everything the object shows goes into it,
// and its owner inserts the view where it belongs.
#pragma once

#include "engine/core/value_fwd.hpp"
#include "engine/display/display.hpp"

namespace zen {

class Sprite {
public:
    /// Creates the view. Derived classes call setupView(params) at the end of their own
    /// construction step that builds display parts (C++ cannot call an override from the
    /// base constructor); see init().
    explicit Sprite(eng::TablePtr params = nullptr);
    virtual ~Sprite();
    Sprite(const Sprite&) = delete;
    Sprite& operator=(const Sprite&) = delete;

    /// Builds the object's display parts into its view; empty by default.
    virtual void setupView(const eng::TablePtr& params) { (void)params; }

    const eng::GroupPtr& getView() const { return view_; }
    /// Adds a display object as the topmost child of the view.
    void insert(const eng::DisplayPtr& obj);
    void setXY(double x, double y);
    /// Removes the view from the display, with everything in it, and drops it.
    virtual void destroy();
    bool destroyed() const { return !view_; }

protected:
    /// Runs setupView with the construction parameters; called once by the most derived
    /// constructor that wants its setupView run (layouts and widgets).
    void init();
    eng::TablePtr params_;

private:
    eng::GroupPtr view_;
};

}  // namespace zen
