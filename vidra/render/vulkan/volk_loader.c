/* The Vulkan meta-loader, built once into the renderer with the X11 surface
   entry points. */
#define VK_USE_PLATFORM_XLIB_KHR
#include <volk.c>
