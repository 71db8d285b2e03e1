// The standard part of the driver devmode.
#include "devmode_std.h"

#include <cstddef>
#include <cstring>

#include "paper_table.h"

namespace {

// The private part that travels behind a standard part, when the devmode
// carries one of this driver: right versions, size, driver extra and
// signature. Null otherwise.
const PrivateDevmode* DriverPrivatePart(const DEVMODEW* dm) {
  // Both sizes must match exactly, since the private part is then looked for at the fixed offset
  // kStandardDevmodeSize. The buffer must really hold dmSize + dmDriverExtra bytes; nothing here
  // can check that.
  if (dm->dmSize != kStandardDevmodeSize || dm->dmDriverExtra != kPrivateDevmodeSize ||
      dm->dmDriverVersion != kDevmodeDriverVersion || dm->dmSpecVersion != kDevmodeSpecVersion)
    return nullptr;
  auto* priv = reinterpret_cast<const PrivateDevmode*>(reinterpret_cast<const BYTE*>(dm) + kStandardDevmodeSize);
  DWORD signature;
  // Copied out with memcpy so that the read does not depend on how the caller's buffer is aligned.
  memcpy(&signature, &priv->signature, sizeof(signature));
  return signature == kPrivateSignature ? priv : nullptr;
}

// Sizes are in tenths of a millimetre: A4 is 2100 x 2970, Letter 2159 x 2794. dmFormName is not
// touched here.
void SetCountryPaper(DEVMODEW* dm) {
  bool a4 = IsMetricCountry();
  dm->dmPaperSize = a4 ? DMPAPER_A4 : DMPAPER_LETTER;
  dm->dmPaperWidth = a4 ? 2100 : 2159;
  dm->dmPaperLength = a4 ? 2970 : 2794;
}

// With several bits in `bits`, one bit set on both sides is enough.
bool BothHave(const DEVMODEW* a, const DEVMODEW* b, DWORD bits) { return (a->dmFields & b->dmFields & bits) != 0; }

// Tries three sources in order: a paper the table knows, a custom size within limits, then the
// country's default. The choice goes by dmPaperSize, even when only the width or length bit
// brought the caller here.
void MergePaper(DEVMODEW* t, const DEVMODEW* s) {
  if (const PaperRow* row = FindPaperRow(s->dmPaperSize)) {
    PaperDimensions d{};
    // For a known paper the table decides the dimensions; the width and length in the source are
    // ignored, so code and size cannot disagree.
    GetPaperDimensions(nullptr, row->code, &d, false);
    t->dmPaperSize = row->code;
    t->dmPaperWidth = PixelsToTenthMillimetres(d.width);
    t->dmPaperLength = PixelsToTenthMillimetres(d.length);
    return;
  }
  // An unknown but nonzero code keeps its own size if it is 75.0 to 216.0 mm wide and 148.0 to
  // 356.0 mm long. Both dimensions must fit, or neither is taken.
  if (s->dmPaperSize != 0 && s->dmPaperWidth >= 750 && s->dmPaperWidth <= 2160 && s->dmPaperLength >= 1480 &&
      s->dmPaperLength <= 3560) {
    t->dmPaperSize = s->dmPaperSize;
    t->dmPaperWidth = s->dmPaperWidth;
    t->dmPaperLength = s->dmPaperLength;
    return;
  }
  SetCountryPaper(t);
}

struct DevmodeHeader {
  WORD specVersion, driverVersion, size, driverExtra;
};

// Taken before a devmode is overwritten, so that WriteHeader can put the versions and sizes back
// afterwards.
DevmodeHeader HeaderOf(const DEVMODEW* dm) {
  return {dm->dmSpecVersion, dm->dmDriverVersion, dm->dmSize, dm->dmDriverExtra};
}

void WriteHeader(DEVMODEW* dm, const DevmodeHeader& h) {
  dm->dmSpecVersion = h.specVersion;
  dm->dmDriverVersion = h.driverVersion;
  dm->dmSize = h.size;
  dm->dmDriverExtra = h.driverExtra;
}

// The header lies inside every devmode buffer worth converting into.
constexpr DWORD kHeaderEnd = offsetof(DEVMODEW, dmFields);

}  // namespace

// Works from the telephone-style country code of the user's locale: 1, 2, 50-59 and 500-599 mean
// Letter, so "52" gives false and "44" gives true. A failed locale query also counts as Letter.
bool IsMetricCountry() {
  WCHAR text[16] = {};
  if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, text, ARRAYSIZE(text)) <= 0) return false;
  int country = 0;
  // Stops at the first character that is not a digit. The bound keeps the number at 999999 or
  // less, so a long digit string cannot overflow the int.
  for (const WCHAR* p = text; *p >= u'0' && *p <= u'9' && country < 100000; ++p) country = country * 10 + (*p - u'0');
  bool letter = country == 1 || country == 2 || (country >= 50 && country <= 59) ||
                (country >= 500 && country <= 599);
  return !letter;
}

// Fills the standard part only; InitDefaultDevmode adds the private one. With a null driverName
// the device name stays empty, and MergeStandardFields and AcceptDevmode refuse such a devmode as
// a source.
HRESULT InitStandardDevmode(DEVMODEW* dm, const WCHAR* driverName) {
  if (!dm) return kDevmodeFail;
  memset(dm, 0, sizeof(*dm));
  if (driverName) lstrcpynW(dm->dmDeviceName, driverName, CCHDEVICENAME);
  dm->dmSpecVersion = kDevmodeSpecVersion;
  dm->dmDriverVersion = kDevmodeDriverVersion;
  dm->dmSize = kStandardDevmodeSize;
  dm->dmDriverExtra = kPrivateDevmodeSize;
  // BothHave needs a setting's bit in the target too, so this mask decides which settings a later
  // merge may change.
  dm->dmFields = kDefaultDevmodeFields;
  dm->dmOrientation = DMORIENT_PORTRAIT;
  SetCountryPaper(dm);
  // Must follow SetCountryPaper, because the form name is derived from the paper code it stored.
  lstrcpynW(dm->dmFormName, dm->dmPaperSize == DMPAPER_A4 ? u"A4" : u"Letter", CCHFORMNAME);
  dm->dmPrintQuality = 600;
  dm->dmScale = 100;
  dm->dmCopies = 1;
  dm->dmDefaultSource = DMBIN_AUTO;
  dm->dmColor = DMCOLOR_MONOCHROME;
  dm->dmDuplex = DMDUP_SIMPLEX;
  dm->dmYResolution = 600;
  dm->dmTTOption = 1;
  dm->dmCollate = DMCOLLATE_FALSE;
  dm->dmMediaType = 1;
  return kDevmodeOk;
}

bool InitDefaultDevmode(DriverDevmode* dm, const WCHAR* driverName) {
  if (!dm) return false;
  return InitStandardDevmode(&dm->dmPublic, driverName) == kDevmodeOk && InitPrivateDevmode(&dm->dmPrivate) == kDevmodeOk;
}

WORD SpecVersionForSize(const DEVMODEW* dm) {
  if (!dm) return 0;
  switch (dm->dmSize) {
    case 192: return 0x320;
    case 216: return 0x400;
    case 224: return 0x401;
    default: return dm->dmSpecVersion;
  }
}

// Goes setting by setting: a value that is out of range or not marked in both dmFields leaves the
// target's value alone. True therefore means the source was readable, not that anything changed.
bool MergeStandardFields(DriverDevmode* target, const DEVMODEW* source) {
  if (!target || !source || !source->dmDeviceName[0]) return false;
  // A devmode from outside may be shorter than ours (an older one of 192
  // bytes, or one cut short): only the bytes its dmSize covers are read, the
  // fields past them count as absent.
  if (source->dmSize < offsetof(DEVMODEW, dmFields) + sizeof(source->dmFields)) return false;
  // Zero-filled, so fields past the source's dmSize read as 0. A 192-byte devmode ends before
  // dmMediaType, for example, and the nonzero test below then skips it.
  DEVMODEW copy{};
  memcpy(&copy, source, source->dmSize < sizeof(copy) ? source->dmSize : sizeof(copy));
  const DEVMODEW* s = &copy;
  DEVMODEW* t = &target->dmPublic;
  if (BothHave(t, s, DM_ORIENTATION) && (s->dmOrientation == 1 || s->dmOrientation == 2))
    t->dmOrientation = s->dmOrientation;
  if (BothHave(t, s, DM_COPIES) && s->dmCopies >= 1 && s->dmCopies <= 999) t->dmCopies = s->dmCopies;
  if (BothHave(t, s, DM_PRINTQUALITY)) t->dmPrintQuality = s->dmPrintQuality;
  // A source asking for 1200 is accepted but stored as 600; other values change nothing.
  if (BothHave(t, s, DM_YRESOLUTION) && (s->dmYResolution == 600 || s->dmYResolution == 1200))
    t->dmYResolution = 600;
  if (BothHave(t, s, DM_DUPLEX)) {
    if (s->dmDuplex >= 1 && s->dmDuplex <= 3) {
      t->dmDuplex = s->dmDuplex;
    } else if (s->dmDuplex == 5) {
      // Manual two-sided printing lives in the private Duplex word; a source
      // without this driver's private part has none to give.
      if (const PrivateDevmode* priv = DriverPrivatePart(source)) {
        SHORT duplex;
        memcpy(&duplex, &priv->Duplex, sizeof(duplex));
        t->dmDuplex = 5;
        // A private word outside 1 to 5 becomes 1, while dmDuplex still says 5.
        target->dmPrivate.Duplex = duplex >= 1 && duplex <= 5 ? duplex : 1;
      }
    }
  }
  // Has no dmFields test: DM_MEDIATYPE is not among kDefaultDevmodeFields, so BothHave would fail
  // for a default target. The range is enforced on reading, in GetStandardField.
  if (s->dmMediaType != 0) t->dmMediaType = s->dmMediaType;
  if (BothHave(t, s, DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH)) MergePaper(t, s);
  if (BothHave(t, s, DM_DEFAULTSOURCE) && s->dmDefaultSource >= 1) t->dmDefaultSource = s->dmDefaultSource;
  if (BothHave(t, s, DM_SCALE)) t->dmScale = s->dmScale;
  if (BothHave(t, s, DM_COLLATE) && (s->dmCollate == 0 || s->dmCollate == 1)) t->dmCollate = s->dmCollate;
  if (BothHave(t, s, DM_COLOR)) t->dmColor = DMCOLOR_MONOCHROME;
  return true;
}

// A null source is a success that leaves the target as it is. Unlike the merge, this demands the
// exact standard size, and it makes all its refusals before the target is written.
bool AcceptDevmode(DriverDevmode* target, const DEVMODEW* source) {
  if (!source) return true;
  if (!target) return false;
  DEVMODEW* t = &target->dmPublic;
  if (!source->dmDeviceName[0] || source->dmSize != kStandardDevmodeSize || SpecVersionForSize(source) == 0 ||
      SpecVersionForSize(t) == 0 || source->dmFields == 0)
    return false;
  // A driver version of 0 marks a target without a header of its own, which then takes the
  // source's versions and extra size.
  DevmodeHeader kept = t->dmDriverVersion != 0
                           ? DevmodeHeader{SpecVersionForSize(t), t->dmDriverVersion, t->dmSize, t->dmDriverExtra}
                           : DevmodeHeader{source->dmSpecVersion, source->dmDriverVersion, kStandardDevmodeSize,
                                           source->dmDriverExtra};
  MergeStandardFields(target, source);
  if (const PrivateDevmode* priv = DriverPrivatePart(source); priv && t->dmDriverExtra == kPrivateDevmodeSize) {
    // Replaces the whole private part, including a Duplex word the merge may have just set. Only
    // sizes, versions and signature were checked so far, so the contents are validated after the
    // copy.
    memcpy(&target->dmPrivate, priv, kPrivateDevmodeSize);
    ValidatePrivateDevmode(&target->dmPrivate);
  }
  WriteHeader(t, kept);
  return true;
}

DWORD ConvertDevmode(DEVMODEW* target, DWORD targetCapacity, const DEVMODEW* source) {
  if (!target || !source || targetCapacity < kHeaderEnd) return 0;
  if (SpecVersionForSize(target) == 0 || SpecVersionForSize(source) == 0) return 0;
  // Must be read before the copy below overwrites the target's header. A target with driver
  // version 0 takes over the source's layout.
  DevmodeHeader kept = target->dmDriverVersion != 0 ? HeaderOf(target) : HeaderOf(source);
  // A size that ends inside the header would put the private part over it.
  if (kept.size < kHeaderEnd || (DWORD)kept.size + kept.driverExtra > targetCapacity) return 0;
  BYTE* out = reinterpret_cast<BYTE*>(target);
  const BYTE* in = reinterpret_cast<const BYTE*>(source);
  DWORD standard = source->dmSize < kept.size ? source->dmSize : kept.size;
  memmove(out, in, standard);
  // The copy brought the source's header along; restoring the kept one makes the sizes describe
  // the target's layout again.
  WriteHeader(target, kept);
  DWORD extra = 0;
  // Private parts are carried over only when equally long, and they move to the target's own
  // offset: from 220 to 192 if those are the two standard sizes. Otherwise the area is zeroed and
  // not counted in the result.
  if (source->dmDriverExtra == kept.driverExtra) {
    extra = kept.driverExtra;
    memmove(out + kept.size, in + source->dmSize, extra);
  } else {
    memset(out + kept.size, 0, kept.driverExtra);
  }
  return standard + extra;
}

bool CopyDevmodeOut(const DriverDevmode* context, const DEVMODEW* input, DEVMODEW* output, DWORD outputCapacity) {
  if (!context || !output) return false;
  const DEVMODEW* c = &context->dmPublic;
  if (!input) {
    DWORD bytes = (DWORD)c->dmSize + c->dmDriverExtra;
    // The second test stops a wrong size in the context's header from reading past the
    // DriverDevmode.
    if (bytes > outputCapacity || bytes > sizeof(DriverDevmode)) return false;
    memcpy(output, context, bytes);
    return true;
  }
  DevmodeHeader h;
  // Standard and private part are settled separately: each takes the smaller size of input and
  // context, along with the version from that same side.
  bool inputSmaller = input->dmSize < c->dmSize;
  h.specVersion = inputSmaller ? input->dmSpecVersion : c->dmSpecVersion;
  h.size = inputSmaller ? input->dmSize : c->dmSize;
  bool inputExtraSmaller = input->dmDriverExtra < c->dmDriverExtra;
  h.driverVersion = inputExtraSmaller ? input->dmDriverVersion : c->dmDriverVersion;
  h.driverExtra = inputExtraSmaller ? input->dmDriverExtra : c->dmDriverExtra;
  // The output's layout is settled before anything is written into it.
  if (outputCapacity < kHeaderEnd || h.size < kHeaderEnd || (DWORD)h.size + h.driverExtra > outputCapacity)
    return false;
  // ConvertDevmode takes the layout from its target's header, so the header has to be in place
  // before the call.
  WriteHeader(output, h);
  return ConvertDevmode(output, outputCapacity, c) != 0;
}

// Missing pointers and unknown codes also return kDevmodeOk and leave *value unwritten, so a
// caller should set it beforehand.
HRESULT GetStandardField(UiContext* context, DWORD code, INT32* value) {
  if (!context || !context->devmode || !value) return kDevmodeOk;
  DEVMODEW* dm = &context->devmode->dmPublic;
  switch (code) {
    case DM_ORIENTATION:
      if (dm->dmOrientation < 0 || dm->dmOrientation > 2) dm->dmOrientation = DMORIENT_PORTRAIT;
      *value = dm->dmOrientation;
      break;
    case DM_PAPERSIZE: *value = dm->dmPaperSize; break;
    case DM_PAPERLENGTH: *value = dm->dmPaperLength; break;
    case DM_PAPERWIDTH: *value = dm->dmPaperWidth; break;
    // Reported as 100 whatever dmScale a merge has stored.
    case DM_SCALE: *value = 100; break;
    case DM_COPIES:
      if (dm->dmCopies < 1 || dm->dmCopies > 999) dm->dmCopies = 1;
      *value = dm->dmCopies;
      break;
    case DM_DEFAULTSOURCE: *value = dm->dmDefaultSource; break;
    case DM_DUPLEX:
      // The limit is 5, not DMDUP_HORIZONTAL, because the merge stores 5 for manual two-sided
      // printing.
      if (dm->dmDuplex < 1 || dm->dmDuplex > 5) dm->dmDuplex = DMDUP_SIMPLEX;
      *value = dm->dmDuplex;
      break;
    case DM_COLLATE:
      if (dm->dmCollate < 0) dm->dmCollate = 0;
      *value = dm->dmCollate;
      break;
    case kStandardFieldReverseOrder: {
      // A reference, so that resetting a negative value changes the private part itself.
      SHORT& reverse = context->devmode->dmPrivate.ReverseOrder;
      if (reverse < 0) reverse = 0;
      *value = reverse;
      break;
    }
    case DM_MEDIATYPE:
      if (dm->dmMediaType < 1 || dm->dmMediaType > 289) dm->dmMediaType = 1;
      *value = (INT32)dm->dmMediaType;
      break;
    default: break;
  }
  return kDevmodeOk;
}
