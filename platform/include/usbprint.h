// I/O controls of the USB printing class driver.
#pragma once

#include <windows.h>

#define IOCTL_USBPRINT_GET_LPT_STATUS 0x220030u
#define IOCTL_USBPRINT_GET_1284_ID 0x220034u
#define IOCTL_USBPRINT_GET_PROTOCOL 0x220044u
#define IOCTL_USBPRINT_SET_PROTOCOL 0x220048u
#define IOCTL_USBPRINT_ADD_CHILD_DEVICE 0x22005Cu

// The interface classes the printers expose.
// {28D78FAD-5A12-11D1-AE5B-0000F803A8C2}
inline constexpr GUID GUID_DEVINTERFACE_USBPRINT = {
    0x28D78FAD, 0x5A12, 0x11D1, {0xAE, 0x5B, 0x00, 0x00, 0xF8, 0x03, 0xA8, 0xC2}};
