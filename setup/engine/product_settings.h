// Fixed settings of the build that name the developer.
#pragma once

#include <windows.h>

inline constexpr WCHAR kDeveloperUrl[] = u"http://www.veltrix.com.cn";
inline constexpr WCHAR kPublisherEnglish[] = u"Veltrix Technology Co., Ltd.";
inline constexpr WCHAR kPublisherChinese[] = u"韦创科技有限公司";
// The folder below the user's application data that the status monitor uses.
inline constexpr WCHAR kStatusMonitorFolder[] = u"\\Veltrix";
// The user's key of the driver package version: this, then the model key.
inline constexpr WCHAR kPackageVersionKey[] = u"Software\\Noviqo\\";
