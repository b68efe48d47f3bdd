/*
 * Builds the companions a component asked for before its derived class is constructed, and passes
 * control lookups on to the layout. A lookup gives null when there is no layout or no control of
 * that name.
 */
#include "zgame/component/ComponentBase.hpp"

#include "engine/core/value.hpp"


namespace zen {

eng::DisplayPtr ComponentLayout::getControl(const std::string& name) const {
    auto it = controls_.find(name);
    return it == controls_.end() ? nullptr : it->second;
}

ComponentBase::ComponentBase(eng::TablePtr params, const ComponentSpec& form) : GameObject(std::move(params)) {
    // Only the name is recorded; the wrapper is a member of the derived base and does not exist
    // yet.
    if (form.withFSM) component_name_list.insert("FSM");
    if (form.makeLayout) {
        auto lp = eng::Table::make();
        layout_ = form.makeLayout(lp);
        insert(layout_->getView());
        component_name_list.insert("Layout");
    }
    if (form.withData) {
        data_ = eng::Table::make();
        auto config = eng::Table::make();
        config->set("id", form.name);
        data_->set("config", config);
        component_name_list.insert("Data");
    }
}

ComponentBase::~ComponentBase() = default;

eng::DisplayPtr ComponentBase::getControl(const std::string& name) const {
    return layout_ ? layout_->getControl(name) : nullptr;
}

void ComponentBase::destroy() {
    if (layout_) layout_->destroy();
    GameObject::destroy();
}

}  // namespace zen
