#pragma once

namespace varn::platform {

// The one shape of a notifying property's setter: `member` takes `value` and `owner` emits
// `changed`, only when the value differs, so bindings re-evaluate only on a real change. Returns
// whether it changed, for setters that tell more than their own signal.
template <class Owner, class T, class Signal>
bool assignProperty(Owner* owner, T& member, const T& value, Signal changed) {
    if (member == value)
        return false;
    member = value;
    emit(owner->*changed)();
    return true;
}

} // namespace varn::platform
