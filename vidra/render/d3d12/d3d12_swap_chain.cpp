// Swap chains: not yet built for this backend; queues report none.

#include "render/d3d12/d3d12_backend.hpp"

namespace Vidra {

std::unique_ptr<RenderSwapChain> D3D12CommandQueue::createSwapChain(RenderWindow, uint32_t, RenderFormat) {
    return nullptr;
}

}  // namespace Vidra
