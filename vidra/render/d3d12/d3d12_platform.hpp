#pragma once
// The one way in to the Direct3D 12 API on this host: vkd3d's own headers,
// with the settings they need from a C++ compiler outside Windows.

// Aggregate-returning methods (GetDesc, heap starts) must use the explicit
// return-pointer form, or the call crashes against vkd3d's calling convention.
#ifndef WIDL_EXPLICIT_AGGREGATE_RETURNS
#define WIDL_EXPLICIT_AGGREGATE_RETURNS
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
// __uuidof is emulated with typeof, which strict ISO dialects lack.
#ifndef typeof
#define typeof __typeof__
#define VIDRA_D3D12_DEFINED_TYPEOF
#endif

#include <vkd3d_utils.h>

#ifdef VIDRA_D3D12_DEFINED_TYPEOF
#undef typeof
#undef VIDRA_D3D12_DEFINED_TYPEOF
#endif

// D3D12CreateDevice is a four-argument macro here; the backend creates devices
// through the DXGI layer instead, so the name must not leak into callers.
#ifdef D3D12CreateDevice
#undef D3D12CreateDevice
#endif

#include <cstdint>

namespace Vidra {

// The interface id and out-pointer pair of a COM query.
template <typename T>
inline const IID& d3d12Iid() {
    return __vkd3d_uuidof<T>();
}

// Prints "<call> failed with error code 0x%lX.\n" to stderr.
void d3d12ReportFailure(const char* call, HRESULT result);

// States and flags of later API versions that vkd3d's headers lack; the values
// are the API's own.
inline constexpr uint32_t D3D12StateRaytracingAccelerationStructure = 0x400000;
inline constexpr uint32_t D3D12RootSignatureFlagLocal = 0x80;

// Interface ids of the ray-tracing device and command-list interfaces, which
// vkd3d's headers lack: state objects (ID3D12Device5), additions to them
// (ID3D12Device7), builds and ray dispatches (ID3D12GraphicsCommandList4).
inline constexpr IID D3D12IidDevice5 = {0x8b4f173b, 0x2fea, 0x4b80, {0x8f, 0x58, 0x43, 0x07, 0x19, 0x1a, 0xb9, 0x5d}};
inline constexpr IID D3D12IidDevice7 = {0x5c014b53, 0x68a1, 0x4b9b, {0x8b, 0xd1, 0xdd, 0x60, 0x46, 0xb9, 0x35, 0x8b}};
inline constexpr IID D3D12IidGraphicsCommandList4 = {0x8754318e, 0xd3a9, 0x4541,
                                                     {0x98, 0xcf, 0x64, 0x5b, 0x50, 0xdc, 0x48, 0x74}};

// What an object answers when asked for an interface: S_OK when it has it
// (the reference it hands out is released again), else its own failure code.
HRESULT d3d12InterfaceAnswer(IUnknown* object, const IID& iid);

}  // namespace Vidra
