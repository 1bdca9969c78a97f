/*
 * Reserves the whole guest address range, makes its leading part readable and writable, and
 * releases the range when the object dies.
 */
#include "support/guest_space.hpp"

#include <stdexcept>

#include "platform/memory.hpp"

namespace test_support {

GuestSpace::GuestSpace() {
    rdram_ = platform::reserve_address_space(portrt::guest_space_size);
    if (rdram_ == nullptr || !platform::make_read_write(rdram_, portrt::guest_rw_size)) {
        throw std::runtime_error("could not reserve the guest space");
    }
}

GuestSpace::~GuestSpace() { platform::release_address_space(rdram_, portrt::guest_space_size); }

}  // namespace test_support
