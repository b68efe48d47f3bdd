/*
 * Owns one display group from construction on; destroy drops it early, after which insert and
 * setXY do nothing.
 */
#include "libs/Sprite.hpp"

#include "engine/core/value_fwd.hpp"

namespace zen {

Sprite::Sprite(eng::TablePtr params)
    : params_(params ? std::move(params) : eng::newTable()), view_(eng::Group::create()) {}

Sprite::~Sprite() {
    // Null once destroy has run, so the view is not removed twice.
    if (view_) view_->removeSelf();
}

void Sprite::init() { setupView(params_); }

void Sprite::insert(const eng::DisplayPtr& obj) {
    if (view_) view_->insert(obj);
}

void Sprite::setXY(double x, double y) {
    if (view_) view_->setPosition(x, y);
}

void Sprite::destroy() {
    if (!view_) return;
    view_->removeSelf();
    view_.reset();
}

}  // namespace zen
