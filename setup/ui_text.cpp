// UI texts of the installer's own string table. The language resource module
// of the chosen language supplies the translations once the wizard loads it.
#include "ui_text.h"

#include <strsafe.h>

#include <string>

#include "config.h"

namespace {

struct UiString {
  UINT id;
  const WCHAR* text;
};

const UiString kStrings[] = {
    {156, u"Veltrix K7120-K7150-K7160 Series"},
    {201, u"不存在"},
    {203, u"文件拷贝失败。"},
    {206, u"温馨提示："},
    {207, u"驱动软件安装需要一定时间，请您耐心等候。\n\n请不要断掉电脑电源或进行其他影响正常安装的操作。"},
    {248, u"为了不影响您使用扫描功能，请在安装“桌面体验”功能，并开启WIA服务后再安装扫描仪驱动。"},
};

}  // namespace

int LoadUiText(int, UINT id, LPCWSTR, WCHAR* out) {
  for (const UiString& s : kStrings) {
    if (s.id != id) continue;
    std::u16string text = s.text;
    for (size_t at = text.find(u"%Text%"); at != std::u16string::npos; at = text.find(u"%Text%", at)) {
      text.replace(at, 6, ProductHeadline);
      at += wcslen(ProductHeadline);
    }
    StringCchCopyW(out, 1024, text.c_str());
    return 1;
  }
  return 0;
}
