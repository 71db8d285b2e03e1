// The registry functions: handles, the predefined roots, the merged view of
// HKEY_CLASSES_ROOT, the 32-bit view, and the size-query protocol of the
// value functions. The keys themselves live in the registry database
// (registry_store.cpp).
#include <plat/machine.h>
#include <win/registry.h>
#include <win/shell.h>

#include <atomic>
#include <cstring>
#include <new>

#include "files_internal.h"
#include "kobject.h"
#include "registry_store.h"
#include "text_internal.h"

namespace plat::reg {
namespace {

// Limits one component of a path, not the whole path: SplitSubkey tests every part against it.
constexpr size_t kMaxKeyNameChars = 255;
// Tested when a value is set; a longer name in a query or delete is looked up like any other.
constexpr size_t kMaxValueNameChars = 16383;

// ---- Names and paths ------------------------------------------------------------

const char16_t kMachine[] = u"HKEY_LOCAL_MACHINE";
const char16_t kUsers[] = u"HKEY_USERS";
const char16_t kWow[] = u"Wow6432Node";

}  // namespace

// A SID-like name for a user of the machine, stable for a given user name.
std::u16string UserSidOf(const std::u16string& userName) {
  // Folding first gives names that differ in case the same SID. The hash runs over UTF-16 units,
  // and its multiplications wrap modulo 2^64. Its result names the user's key below HKEY_USERS, so
  // changing a constant or the folding would lead HKEY_CURRENT_USER to a different key.
  std::u16string user = FoldName(userName);
  uint64_t h = 1469598103934665603ull;
  for (char16_t c : user) h = (h ^ c) * 1099511628211ull;
  uint64_t mixed = h * 0x9E3779B97F4A7C15ull;
  // The low and high halves of `h` give the first two numbers and the high half of `mixed` the
  // third; the ending is the same for every user.
  std::string sid = "S-1-5-21-" + std::to_string(static_cast<uint32_t>(h)) + "-" +
                    std::to_string(static_cast<uint32_t>(h >> 32)) + "-" +
                    std::to_string(static_cast<uint32_t>(mixed >> 32)) + "-1001";
  return Utf16(sid);
}

// The callers below run these four inside a Store::Txn, a writing one for those that change the
// store, and commit it themselves.
bool FreshMachineSeeded(Store& s);
void SeedFreshMachine(Store& s);
std::u16string AddUserProfileIn(Store& s, const std::u16string& userName);
void SeedFolderValues(Store& s);

namespace {

// Worked out from the setting at each call rather than kept, so the current user's paths follow
// the setting "UserName".
std::u16string UserSid() { return UserSidOf(Utf16(MachineSetting("UserName", "User"))); }

// "CurrentControlSet" is the machine's one control set.
Path AliasControlSet(Path p) {
  // Replaces the third component alone, so HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Services
  // becomes ...\SYSTEM\ControlSet001\Services. A path that stops at SYSTEM, or has the name
  // elsewhere, comes back unchanged.
  if (p.size() >= 3 && SameName(p[0], kMachine) && SameName(p[1], u"SYSTEM") && SameName(p[2], u"CurrentControlSet"))
    p[2] = u"ControlSet001";
  return p;
}

// The user's root is an ordinary path below HKEY_USERS, so a key reached through HKEY_CURRENT_USER
// and through HKEY_USERS is one and the same.
Path UserRoot() { return {kUsers, UserSid()}; }
Path UserClasses() { return {kUsers, UserSid(), u"Software", u"Classes"}; }
Path MachineClasses() { return {kMachine, u"SOFTWARE", u"Classes"}; }

Path Join(Path a, const Path& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Splits a subkey text at its backslashes. Empty components are skipped;
// a leading backslash is refused as Windows does.
DWORD SplitSubkey(const WCHAR* text, Path* out) {
  // A null or empty text succeeds with an empty path, which the callers take as the key itself. On
  // an error, `out` may already hold the components before the refused one.
  out->clear();
  if (!text || !*text) return ERROR_SUCCESS;
  if (*text == u'\\') return ERROR_BAD_PATHNAME;
  std::u16string_view rest(text);
  while (!rest.empty()) {
    size_t cut = rest.find(u'\\');
    // At the last component `cut` is npos, and substr then takes all that is left. "A\\B\" written
    // with a doubled and a trailing backslash gives A, an empty part that is skipped, and B; then
    // `rest` is empty and the loop ends.
    std::u16string_view part = rest.substr(0, cut);
    if (part.size() > kMaxKeyNameChars) return ERROR_INVALID_PARAMETER;
    if (!part.empty()) out->emplace_back(part);
    if (cut == std::u16string_view::npos) break;
    rest.remove_prefix(cut + 1);
  }
  return ERROR_SUCCESS;
}

// Whether a key is opened in the 32-bit view of a 64-bit Windows: a 32-bit
// program's by default, either program's when it asks. A 32-bit Windows has
// one registry and ignores the view flags.
bool View32(REGSAM sam) {
  // A 32-bit build on a 32-bit Windows leaves here, before the flags are looked at.
  if (sizeof(void*) == 4 && !NativeIs64()) return false;
  // Tested before the 64-bit flag, so it wins when a caller passes both.
  if (sam & KEY_WOW64_32KEY) return true;
  if (sam & KEY_WOW64_64KEY) return false;
  return sizeof(void*) == 4;
}

// Below Software\Classes only the COM registration keys have a 32-bit copy.
bool RedirectClassesRel(Path* rel) {
  // `rel` starts just below Software\Classes and only its first component is compared. {CLSID, x}
  // becomes {Wow6432Node, CLSID, x}, while {.txt} stays as it is. A path that already begins with
  // Wow6432Node matches no name here, so a second pass does not insert it twice.
  static const char16_t* const kSplit[] = {u"CLSID", u"DirectShow", u"Interface", u"Media Type",
                                           u"MediaFoundation"};
  if (rel->empty()) return false;
  for (const char16_t* name : kSplit) {
    if (SameName((*rel)[0], name)) {
      rel->insert(rel->begin(), kWow);
      return true;
    }
  }
  return false;
}

// The physical path of `p` in the 32-bit view.
Path Redirect32(Path p) {
  // Takes a full path from the root. HKEY_LOCAL_MACHINE\SOFTWARE\Acme becomes
  // HKEY_LOCAL_MACHINE\SOFTWARE\Wow6432Node\Acme. SOFTWARE itself has too few components to match
  // and stays; the names below it are redirected when Locate is asked for them.
  size_t classesAt;
  if (p.size() >= 3 && SameName(p[0], kMachine) && SameName(p[1], u"SOFTWARE")) {
    // Locate rebuilds the full path from a key that may already lie in the 32-bit copy, so a
    // redirected path has to pass through unchanged.
    if (SameName(p[2], kWow)) return p;
    if (!SameName(p[2], u"Classes")) {
      p.insert(p.begin() + 2, kWow);
      return p;
    }
    classesAt = 3;
  } else if (p.size() >= 4 && SameName(p[0], kUsers) && SameName(p[2], u"Software") && SameName(p[3], u"Classes")) {
    // One more than on the machine's side, because the SID stands between the root and Software.
    classesAt = 4;
  } else {
    // Everything else has a single copy for both views, for example a user's Software\Acme or the
    // machine's SYSTEM.
    return p;
  }
  // Cuts off what lies below Classes, lets RedirectClassesRel decide on it, and joins it again.
  // HKEY_LOCAL_MACHINE\SOFTWARE\Classes\CLSID\x thus becomes
  // HKEY_LOCAL_MACHINE\SOFTWARE\Classes\Wow6432Node\CLSID\x.
  Path rel(p.begin() + static_cast<ptrdiff_t>(classesAt), p.end());
  if (!RedirectClassesRel(&rel)) return p;
  p.resize(classesAt);
  return Join(p, rel);
}

// The text of a physical path for the journal and dumps.
std::string Display(const Path& p) {
  std::u16string out;
  // The first component that is printed as it stands: the root is replaced by its short name, and
  // for the current user the SID is dropped too, so {HKEY_USERS, own SID, Software} prints as
  // HKCU\Software.
  size_t from = 1;
  if (p.empty()) return {};
  if (SameName(p[0], kMachine)) {
    out = u"HKLM";
  } else if (SameName(p[0], kUsers) && p.size() >= 2 && SameName(p[1], UserSid())) {
    out = u"HKCU";
    from = 2;
  } else if (SameName(p[0], kUsers)) {
    out = u"HKU";
  } else {
    out = p[0];
  }
  for (size_t i = from; i < p.size(); ++i) {
    // Journal lines name the control set as programs do.
    const bool controlSet = i == 2 && SameName(p[0], kMachine) && SameName(p[1], u"SYSTEM") &&
                            SameName(p[2], u"ControlSet001");
    out += u"\\" + (controlSet ? std::u16string(u"CurrentControlSet") : p[i]);
  }
  return Utf8(out);
}

// The empty name is the key's default value, which would otherwise print as nothing after the
// backslash.
std::string ValueDisplay(std::u16string_view name) { return name.empty() ? "(default)" : Utf8(name); }

// ---- Handles ----------------------------------------------------------------------

// An open key. A key of HKEY_CLASSES_ROOT is a pair of keys: the user's and
// the machine's copy of the same path below Software\Classes; either may be
// missing.
struct KeyObject final : KObject {
  KType Type() const override { return KType::Registry; }
  // Used when `merged` is false. The object holds ids and not the keys themselves, so a key can be
  // deleted while a handle to it is open; Resolve finds that out at the next call.
  KeyId id = 0;
  bool merged = false;
  // Kept beside the two ids so that Resolve can look for a side again by its path when its id no
  // longer exists.
  Path rel;
  KeyId user = 0;
  KeyId machine = 0;
  // The rights asked for at the open, already widened by MapAccess.
  REGSAM access = 0;
};

// What an operation works on, resolved from a handle inside its transaction.
struct Target {
  // Set by Resolve for a predefined handle and cleared by Locate in its result; IsProtected reads
  // it from the base target.
  bool predefined = false;
  bool merged = false;
  KeyId id = 0;  // plain key
  Path rel;      // merged: below Software\Classes
  KeyId user = 0;
  KeyId machine = 0;
  // Predefined roots have no KeyObject to take rights from, so they keep this default and pass
  // every test of Allows.
  REGSAM access = KEY_ALL_ACCESS;
  // Every bit of `need` has to be present; having one of several is not enough.
  bool Allows(REGSAM need) const { return (access & need) == need; }
  // The key a write of values goes to.
  KeyId WriteKey() const { return merged ? (user ? user : machine) : id; }
};

enum class Root { None, ClassesRoot, CurrentUser, LocalMachine, Users, CurrentConfig };

Root RootOf(HKEY h) {
  if (h == HKEY_CLASSES_ROOT) return Root::ClassesRoot;
  if (h == HKEY_CURRENT_USER) return Root::CurrentUser;
  if (h == HKEY_LOCAL_MACHINE) return Root::LocalMachine;
  if (h == HKEY_USERS) return Root::Users;
  if (h == HKEY_CURRENT_CONFIG) return Root::CurrentConfig;
  return Root::None;
}

// HKEY_CLASSES_ROOT stands for two paths and gets an empty one here, so EnsureRoot and Resolve
// treat it before they call this.
Path RootPath(Root r) {
  switch (r) {
    case Root::CurrentUser: return UserRoot();
    case Root::LocalMachine: return {kMachine};
    case Root::Users: return {kUsers};
    case Root::CurrentConfig: return {kMachine, u"SYSTEM", u"ControlSet001", u"Hardware Profiles", u"Current"};
    default: return {};
  }
}

// The keys behind a predefined root always exist; they are made on first use
// (and again should someone have deleted them).
// A machine's registry starts as a fresh Windows' one; checked once per root.
std::atomic<uint64_t> g_seededGeneration{~0ull};

void EnsureSeeded(Store& s) {
  // Read before the checks and stored after them. If the machine root changes in between, the
  // stored number is already out of date and the next call checks again.
  const uint64_t gen = MachineRootGeneration();
  if (g_seededGeneration.load() == gen) return;
  bool seeded;
  {
    // The usual case, a registry that is already seeded, is settled with a reading transaction;
    // its scope ends before the writing one is opened.
    Store::Txn t(s, false);
    seeded = FreshMachineSeeded(s);
  }
  if (!seeded) {
    Store::Txn t(s, true);
    // Asked again under the writing transaction, because someone else may have seeded the registry
    // after the first look.
    if (!FreshMachineSeeded(s)) SeedFreshMachine(s);
    t.Commit();
  }
  // Reached only when nothing was thrown. After a StoreError the old number stays and the next
  // call tries again.
  g_seededGeneration.store(gen);
}

void EnsureRoot(Store& s, HKEY h) {
  Root r = RootOf(h);
  // Handles from the table skip the seeding check; they came from an earlier open, which began at
  // a root.
  if (r == Root::None) return;
  EnsureSeeded(s);
  std::vector<Path> need;
  if (r == Root::ClassesRoot) {
    need = {UserClasses(), MachineClasses()};
  } else {
    need = {RootPath(r)};
  }
  bool missing = false;
  {
    // Looks with a reading transaction first, so that calls on existing roots need no writing one.
    Store::Txn t(s, false);
    for (const Path& p : need) missing = missing || s.Walk(p) == 0;
  }
  if (!missing) return;
  Store::Txn t(s, true);
  for (const Path& p : need) s.CreatePath(p, nullptr);
  t.Commit();
}

DWORD Resolve(Store& s, HKEY h, Target* t) {
  *t = Target{};
  // A predefined handle is looked up by path at each call, a table handle by the ids it holds. For
  // HKEY_CLASSES_ROOT either side may come out 0 without an error.
  if (Root r = RootOf(h); r != Root::None) {
    t->predefined = true;
    if (r == Root::ClassesRoot) {
      t->merged = true;
      t->user = s.Walk(UserClasses());
      t->machine = s.Walk(MachineClasses());
    } else {
      t->id = s.Walk(RootPath(r));
      if (!t->id) return ERROR_FILE_NOT_FOUND;
    }
    return ERROR_SUCCESS;
  }
  auto k = LookupAs<KeyObject>(reinterpret_cast<HANDLE>(h), KType::Registry);
  if (!k) return ERROR_INVALID_HANDLE;
  t->access = k->access;
  if (!k->merged) {
    t->id = k->id;
    // A plain key is known by its id alone. Once that is gone the handle reports
    // ERROR_KEY_DELETED, and no search by path is made.
    return s.Exists(k->id) ? ERROR_SUCCESS : ERROR_KEY_DELETED;
  }
  t->merged = true;
  t->rel = k->rel;
  // A side missing when the key was opened may have been made since.
  t->user = s.Exists(k->user) ? k->user : s.Walk(Join(UserClasses(), k->rel));
  // The same holds for the machine's side: the id is used while it exists, then the path. The
  // handle counts as deleted only when both sides are gone.
  t->machine = s.Exists(k->machine) ? k->machine : s.Walk(Join(MachineClasses(), k->rel));
  return (t->user || t->machine) ? ERROR_SUCCESS : ERROR_KEY_DELETED;
}

REGSAM MapAccess(REGSAM sam) {
  // The view flags are not rights, so they are taken out here. A handle therefore does not
  // remember its view: each later open decides by its own flags.
  REGSAM a = sam & ~static_cast<REGSAM>(KEY_WOW64_RES);
  // The generic bits stay set and the specific rights are added to them, since Allows tests for
  // specific ones such as KEY_QUERY_VALUE. GENERIC_READ, for example, brings that right in through
  // KEY_READ.
  if (a & (MAXIMUM_ALLOWED | GENERIC_ALL)) a |= KEY_ALL_ACCESS;
  if (a & GENERIC_READ) a |= KEY_READ;
  if (a & GENERIC_WRITE) a |= KEY_WRITE;
  if (a & GENERIC_EXECUTE) a |= KEY_EXECUTE;
  return a;
}

HKEY NewHandle(const Target& t, REGSAM sam) {
  auto k = std::make_shared<KeyObject>();
  k->id = t.id;
  k->merged = t.merged;
  k->rel = t.rel;
  k->user = t.user;
  k->machine = t.machine;
  // The rights come from this open's own request. `t.access`, which Locate copied from the base
  // key, served for the creation check and goes no further.
  k->access = MapAccess(sam);
  return reinterpret_cast<HKEY>(InsertHandle(k));
}

// The key `sub` names below `t`, found or (with `create`) made. For a merged
// target a new key is made on the machine's side, as Windows does.
DWORD Locate(Store& s, const Target& t, const Path& sub, bool view32, bool create, Target* out, bool* created) {
  *out = t;
  // Also for an empty subkey: opening HKEY_LOCAL_MACHINE with "" leads to an ordinary handle of
  // the table, which has to be closed.
  out->predefined = false;
  if (created) *created = false;
  if (sub.empty()) return ERROR_SUCCESS;
  if (t.merged) {
    Path rel = Join(t.rel, sub);
    // Redirects the whole path below Classes, not just `sub`. With `t.rel` empty and `sub`
    // CLSID\x, both sides are looked up at Wow6432Node\CLSID\x.
    if (view32) RedirectClassesRel(&rel);
    out->rel = rel;
    out->user = s.Walk(Join(UserClasses(), rel));
    out->machine = s.Walk(Join(MachineClasses(), rel));
    // One side is enough. The other stays 0, and KeysOf leaves it out.
    if (out->user || out->machine) return ERROR_SUCCESS;
    if (!create) return ERROR_FILE_NOT_FOUND;
    // Tested only when the key has to be made, so a create call on an existing key succeeds
    // without this right.
    if (!t.Allows(KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
    out->machine = s.CreatePath(Join(MachineClasses(), rel), created);
    return ERROR_SUCCESS;
  }
  // Aliasing and redirection depend on the first components, so the full path is rebuilt from the
  // key's id. A handle to HKEY_LOCAL_MACHINE\SOFTWARE with `sub` Acme is redirected just as
  // SOFTWARE\Acme from the root would be.
  Path full = AliasControlSet(Join(s.PathOf(t.id), sub));
  if (view32) full = Redirect32(std::move(full));
  out->id = s.Walk(full);
  if (out->id) return ERROR_SUCCESS;
  if (!create) return ERROR_FILE_NOT_FOUND;
  if (!t.Allows(KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
  out->id = s.CreatePath(full, created);
  return ERROR_SUCCESS;
}

// The stored keys behind a target (one, or two for a merged one).
std::vector<KeyId> KeysOf(const Target& t) {
  // The user's key comes before the machine's. FindValue and RegDeleteValueW rely on this order to
  // let the user's value win.
  std::vector<KeyId> ids;
  if (!t.merged) {
    ids.push_back(t.id);
  } else {
    if (t.user) ids.push_back(t.user);
    if (t.machine) ids.push_back(t.machine);
  }
  return ids;
}

std::vector<std::u16string> SubkeysOf(Store& s, const Target& t) {
  if (!t.merged) return s.Subkeys(t.id);
  std::vector<std::u16string> out;
  if (t.user) out = s.Subkeys(t.user);
  // Fixes how many names came from the user, so that a machine name is compared with those and not
  // with names added in this loop. User {b} and machine {B, c} give {b, c}.
  size_t userCount = out.size();
  if (t.machine) {
    for (auto& name : s.Subkeys(t.machine)) {
      bool shadowed = false;
      for (size_t i = 0; i < userCount && !shadowed; ++i) shadowed = SameName(out[i], name);
      if (!shadowed) out.push_back(std::move(name));
    }
  }
  // Two lists put one after the other are not in order, and RegEnumKeyExW hands out names by their
  // index in this list.
  SortSubkeyNames(&out);
  return out;
}

std::vector<Value> ValuesOf(Store& s, const Target& t) {
  if (!t.merged) return s.Values(t.id);
  std::vector<Value> out;
  if (t.user) out = s.Values(t.user);
  // Shadowing works as for subkeys, but the result is not sorted: the user's values come first,
  // then those the machine alone has.
  size_t userCount = out.size();
  if (t.machine) {
    for (auto& v : s.Values(t.machine)) {
      bool shadowed = false;
      for (size_t i = 0; i < userCount && !shadowed; ++i) shadowed = SameName(out[i].name, v.name);
      if (!shadowed) out.push_back(std::move(v));
    }
  }
  return out;
}

bool FindValue(Store& s, const Target& t, std::u16string_view name, Value* v) {
  for (KeyId id : KeysOf(t))
    if (s.GetValue(id, name, v)) return true;
  return false;
}

uint64_t StampOf(Store& s, const Target& t) {
  uint64_t stamp = 0;
  // The later of the two stamps stands for a merged key; without any key the result is 0.
  for (KeyId id : KeysOf(t)) stamp = std::max(stamp, s.Stamp(id));
  return stamp;
}

void PutFileTime(uint64_t stamp, PFILETIME ft) {
  if (!ft) return;
  // The cast keeps the low 32 bits: 0x01D0000012345678 gives low 0x12345678 and high 0x01D00000.
  ft->dwLowDateTime = static_cast<DWORD>(stamp);
  ft->dwHighDateTime = static_cast<DWORD>(stamp >> 32);
}

// ---- The size-query protocol ------------------------------------------------------

// Data into a caller's buffer: a null buffer asks for the size; a buffer too
// small gives ERROR_MORE_DATA with the size needed.
LSTATUS GiveData(const std::string& data, BYTE* buffer, DWORD* size) {
  // With neither buffer nor size the call only asks whether the value exists, and that was settled
  // before this point.
  if (!size) return buffer ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
  // The caller's room has to be read before the needed size overwrites it. For 10 bytes of data
  // and a room of 4, the caller gets 10 and ERROR_MORE_DATA, and nothing is copied.
  DWORD room = *size;
  *size = static_cast<DWORD>(data.size());
  if (!buffer) return ERROR_SUCCESS;
  if (room < data.size()) return ERROR_MORE_DATA;
  if (!data.empty()) memcpy(buffer, data.data(), data.size());
  return ERROR_SUCCESS;
}

// A name into a buffer of *chars characters (with room for its terminator).
LSTATUS GiveName(const std::u16string& name, WCHAR* buffer, DWORD* chars) {
  // On entry the count includes the terminator, on return it does not: "Run" needs 4 and gives
  // back 3. When the buffer is too short the count is left as it was, unlike in GiveData, so the
  // caller does not learn the size needed.
  if (name.size() + 1 > *chars) return ERROR_MORE_DATA;
  memcpy(buffer, name.data(), name.size() * sizeof(WCHAR));
  buffer[name.size()] = 0;
  *chars = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

template <class F>
LSTATUS Guarded(F&& body) {
  // Turns the store's exceptions and a failed allocation into error codes, because the callers of
  // the extern "C" functions expect a status and not an exception.
  try {
    return body();
  } catch (const StoreError& e) {
    return static_cast<LSTATUS>(e.code);
  } catch (const std::bad_alloc&) {
    return ERROR_OUTOFMEMORY;
  }
}

// Lines for the journal, written once the change is committed.
using Changes = std::vector<std::string>;

// Runs `body` on the key behind `h` inside one transaction of the store; a
// writing body's change is committed and journalled when it succeeds.
template <class F>
LSTATUS OnKey(HKEY h, bool write, F&& body) {
  return Guarded([&]() -> LSTATUS {
    Store::Session s;
    // Comes before `txn` because it may open and commit transactions of its own. Making the roots
    // here also lets a reading call on a fresh machine find them.
    EnsureRoot(*s, h);
    Store::Txn txn(*s, write);
    Target t;
    // The handle is resolved inside the same transaction that `body` runs in, so the ids in `t`
    // belong to the state that `body` sees.
    if (DWORD e = Resolve(*s, h, &t)) return static_cast<LSTATUS>(e);
    Changes changes;
    LSTATUS rc = body(*s, t, changes);
    // A writing body that fails leaves without Commit, and its journal lines are dropped with it.
    // A body may therefore give up halfway through its changes.
    if (rc != ERROR_SUCCESS || !write) return rc;
    txn.Commit();
    for (const auto& line : changes) JournalAdd("registry", line);
    return ERROR_SUCCESS;
  });
}

bool IsStringType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

std::u16string CharsOf(const std::string& bytes) {
  // An odd last byte is left out: 5 bytes give 2 characters. Copying into a string also avoids
  // reading the bytes through a possibly misaligned pointer.
  std::u16string s(bytes.size() / 2, u'\0');
  if (!s.empty()) memcpy(s.data(), bytes.data(), s.size() * 2);
  return s;
}

std::string BytesOf(std::u16string_view s) {
  return std::string(reinterpret_cast<const char*>(s.data()), s.size() * sizeof(char16_t));
}

// ---- Operations shared by the W and A forms ---------------------------------------

LSTATUS OpenKey(HKEY h, const WCHAR* subText, REGSAM sam, bool create, PHKEY result, DWORD* disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  Path sub;
  if (DWORD e = SplitSubkey(subText, &sub)) return static_cast<LSTATUS>(e);
  Target key;
  bool created = false;
  // A create call takes a writing transaction even if the key turns out to exist. `key` and
  // `created` are filled inside and used after OnKey has returned.
  LSTATUS rc = OnKey(h, create, [&](Store& s, const Target& base, Changes& changes) -> LSTATUS {
    if (DWORD e = Locate(s, base, sub, View32(sam), create, &key, &created)) return static_cast<LSTATUS>(e);
    // A key just made below HKEY_CLASSES_ROOT has no user side, so WriteKey names the machine's
    // copy, which is the one that was created.
    if (created) changes.push_back("create " + Display(s.PathOf(key.WriteKey())));
    return ERROR_SUCCESS;
  });
  // The handle is made only after the commit has succeeded, so a failure leaves no entry in the
  // table and a null `*result`.
  if (rc != ERROR_SUCCESS) return rc;
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  *result = NewHandle(key, sam);
  return ERROR_SUCCESS;
}

LSTATUS QueryValue(HKEY h, const WCHAR* name, DWORD* reserved, Value* v) {
  if (reserved) return ERROR_INVALID_PARAMETER;
  return OnKey(h, false, [&](Store& s, const Target& t, Changes&) -> LSTATUS {
    if (!t.Allows(KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    // A null name means the default value, the same as an empty one.
    if (!FindValue(s, t, name ? name : u"", v)) return ERROR_FILE_NOT_FOUND;
    return ERROR_SUCCESS;
  });
}

LSTATUS SetValue(HKEY h, const WCHAR* nameText, DWORD type, const void* data, size_t size) {
  std::u16string_view name = nameText ? nameText : u"";
  if (name.size() > kMaxValueNameChars) return ERROR_INVALID_PARAMETER;
  // Null data with size 0 is allowed and stores an empty value.
  if (!data && size) return ERROR_NOACCESS;
  return OnKey(h, true, [&](Store& s, const Target& t, Changes& changes) -> LSTATUS {
    if (!t.Allows(KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    // For a merged key the value goes to the user's copy when there is one, otherwise to the
    // machine's.
    KeyId id = t.WriteKey();
    s.SetValue(id, name, type, data, size);
    Value stored;  // the journal names the value as it is spelled in the key
    s.GetValue(id, name, &stored);
    changes.push_back("set " + Display(s.PathOf(id)) + "\\" + ValueDisplay(stored.name));
    return ERROR_SUCCESS;
  });
}

// The root keys of the machine and the key behind a predefined handle
// cannot be deleted.
bool IsProtected(Store& s, const Target& base, const Path& sub, KeyId id) {
  // Covers roots such as HKEY_CURRENT_USER, whose path has two components and would pass the test
  // below.
  if (base.predefined && sub.empty()) return true;
  // Catches a one-component root such as HKEY_LOCAL_MACHINE when it is reached through an ordinary
  // handle.
  return s.PathOf(id).size() <= 1;
}

LSTATUS DeleteKey(HKEY h, const WCHAR* subText, REGSAM sam) {
  // Null is refused, but an empty text is accepted and means the key behind the handle itself.
  if (!subText) return ERROR_INVALID_PARAMETER;
  Path sub;
  if (DWORD e = SplitSubkey(subText, &sub)) return static_cast<LSTATUS>(e);
  return OnKey(h, true, [&](Store& s, const Target& base, Changes& changes) -> LSTATUS {
    Target key;
    if (DWORD e = Locate(s, base, sub, View32(sam), false, &key, nullptr)) return static_cast<LSTATUS>(e);
    // For a merged key both copies go. The first loop tests them all and takes down their paths
    // while the keys still exist; deleting starts only when none was refused.
    std::vector<KeyId> ids = KeysOf(key);
    std::vector<std::string> paths;
    for (KeyId id : ids) {
      // A key that still has subkeys is refused, as Windows does.
      if (IsProtected(s, base, sub, id) || !s.Subkeys(id).empty()) return ERROR_ACCESS_DENIED;
      paths.push_back(Display(s.PathOf(id)));
    }
    for (KeyId id : ids) s.DeleteKey(id);
    for (const auto& p : paths) changes.push_back("delete key " + p);
    return ERROR_SUCCESS;
  });
}

// Deletes `subText` with everything below it; without a subkey, empties the
// key itself (its subkeys and values) and leaves it in place.
LSTATUS DeleteTree(HKEY h, const WCHAR* subText) {
  Path sub;
  if (DWORD e = SplitSubkey(subText, &sub)) return static_cast<LSTATUS>(e);
  return OnKey(h, true, [&](Store& s, const Target& base, Changes& changes) -> LSTATUS {
    Target key;
    // Without a flag from the caller, View32(0) picks the view that is the default for this
    // program.
    if (DWORD e = Locate(s, base, sub, View32(0), false, &key, nullptr)) return static_cast<LSTATUS>(e);
    for (KeyId id : KeysOf(key)) {
      // No protection test is made here, since the key stays: even a predefined root can be
      // emptied. With a merged key both copies are emptied.
      if (sub.empty()) {
        changes.push_back("clear " + Display(s.PathOf(id)));
        s.ClearKey(id);
      } else {
        if (IsProtected(s, base, sub, id)) return ERROR_ACCESS_DENIED;
        changes.push_back("delete tree " + Display(s.PathOf(id)));
        s.DeleteKey(id);
      }
    }
    return ERROR_SUCCESS;
  });
}

// REG_EXPAND_SZ text with the environment variables of the process filled in.
std::u16string ExpandEnvironment(const std::u16string& text) {
  // The first call only asks for the size, terminator included. c_str() ends the text at its first
  // NUL, so a terminator stored with the value is not carried over.
  std::u16string out(ExpandEnvironmentStringsW(text.c_str(), nullptr, 0), u'\0');
  if (out.empty()) return text;
  DWORD n = ExpandEnvironmentStringsW(text.c_str(), out.data(), static_cast<DWORD>(out.size()));
  // `n` counts the terminator: a result of 4 characters gives 5, and the string is cut to 4. If
  // the second call fails or would now need more room, the result is empty.
  out.resize(n && n <= out.size() ? n - 1 : 0);
  return out;
}

DWORD TypeFlag(DWORD type) {
  switch (type) {
    case REG_NONE: return RRF_RT_REG_NONE;
    case REG_SZ: return RRF_RT_REG_SZ;
    case REG_EXPAND_SZ: return RRF_RT_REG_EXPAND_SZ;
    case REG_BINARY: return RRF_RT_REG_BINARY;
    case REG_DWORD: return RRF_RT_REG_DWORD;
    case REG_MULTI_SZ: return RRF_RT_REG_MULTI_SZ;
    case REG_QWORD: return RRF_RT_REG_QWORD;
    // Matches no bit of a caller's mask, so RegGetValueW answers ERROR_UNSUPPORTED_TYPE for such a
    // value.
    default: return 0;
  }
}

// String data as RegGetValue gives it: whole characters, terminated (a list
// with its second terminator).
std::string TerminatedString(std::string data, DWORD type) {
  std::u16string s = CharsOf(data);
  // Adds a terminator only where one is missing, so a string stored with one keeps its size.
  if (s.empty() || s.back() != 0) s.push_back(0);
  // A list stored as "a" with one NUL gets a second: 2 characters become 3. An empty list ends up
  // as a single NUL, as the size test leaves it alone.
  if (type == REG_MULTI_SZ && s.size() >= 2 && s[s.size() - 2] != 0) s.push_back(0);
  return BytesOf(s);
}

}  // namespace

// ---- Test helper ---------------------------------------------------------------------

namespace {

void DumpKey(Store& s, KeyId id, const Path& path, std::string* out) {
  *out += Display(path) + "\n";
  for (const Value& v : s.Values(id)) {
    // Indexed by the type's number, so the order must follow the values of the REG_ constants.
    // Numbers past the end print as "type" with the number.
    static const char* const kTypes[] = {"REG_NONE",     "REG_SZ",        "REG_EXPAND_SZ",
                                         "REG_BINARY",   "REG_DWORD",     "REG_DWORD_BIG_ENDIAN",
                                         "REG_LINK",     "REG_MULTI_SZ",  "REG_RESOURCE_LIST",
                                         "REG_FULL_RESOURCE_DESCRIPTOR", "REG_RESOURCE_REQUIREMENTS_LIST",
                                         "REG_QWORD"};
    *out += "  \"" + Utf8(v.name) + "\" ";
    *out += v.type < ARRAYSIZE(kTypes) ? kTypes[v.type] : "type" + std::to_string(v.type);
    *out += " ";
    char hex[16];
    if (IsStringType(v.type)) {
      std::string text;
      for (char16_t c : CharsOf(v.data)) text += c == 0 ? std::string("\\0") : Utf8(std::u16string(1, c));
      // CharsOf drops an odd last byte, so it is printed here as \x and two hex digits.
      if (v.data.size() % 2) {
        snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(v.data.back()));
        text += hex;
      }
      *out += "\"" + text + "\"";
    } else if (v.type == REG_DWORD && v.data.size() == 4) {
      // A REG_DWORD whose data is not 4 bytes long does not come here but is printed byte by byte
      // below.
      uint32_t d;
      memcpy(&d, v.data.data(), 4);
      snprintf(hex, sizeof hex, "0x%08x", d);
      *out += hex;
    } else {
      for (size_t i = 0; i < v.data.size(); ++i) {
        snprintf(hex, sizeof hex, i ? " %02x" : "%02x", static_cast<unsigned char>(v.data[i]));
        *out += hex;
      }
    }
    *out += "\n";
  }
  // One path is shared by all the children: each name is pushed for the recursive call and popped
  // again after it.
  Path child = path;
  for (const auto& name : s.Subkeys(id)) {
    child.push_back(name);
    DumpKey(s, s.Child(id, name), child, out);
    child.pop_back();
  }
}

}  // namespace
}  // namespace plat::reg

namespace plat {

std::string RegistryDump(std::u16string_view text) {
  using namespace reg;
  Path path;
  // SplitSubkey needs a text that ends in a NUL, which a string_view does not promise.
  std::u16string copy(text);
  if (SplitSubkey(copy.c_str(), &path) != ERROR_SUCCESS || path.empty()) return {};
  // Refers into `path`, so it must not be used once the first component has been erased below. The
  // full names of the machine's and the users' roots need no replacing.
  std::u16string& root = path[0];
  if (SameName(root, u"HKLM")) {
    root = kMachine;
  } else if (SameName(root, u"HKU")) {
    root = kUsers;
  } else if (SameName(root, u"HKCU") || SameName(root, u"HKEY_CURRENT_USER")) {
    path.erase(path.begin());
    path = Join(UserRoot(), path);
  }
  try {
    Store::Session s;
    // Only reads: the dump neither seeds the registry nor makes missing roots. A key that is not
    // there gives an empty text, as a bad path or a store error does.
    Store::Txn txn(*s, false);
    KeyId id = s->Walk(path);
    if (!id) return {};
    std::string out;
    DumpKey(*s, id, s->PathOf(id), &out);
    return out;
  } catch (const StoreError&) {
    return {};
  }
}

void RefreshRegistryFolderValues() {
  using namespace reg;
  try {
    Store::Session s;
    // Has to come before the transaction below, as it opens its own, and the folder values are
    // then written into a registry that is already seeded.
    EnsureSeeded(*s);
    Store::Txn txn(*s, true);
    SeedFolderValues(*s);
    txn.Commit();
  } catch (const StoreError&) {
  }
}

std::u16string AddUserProfile(const std::u16string& userName) {
  using namespace reg;
  try {
    Store::Session s;
    EnsureSeeded(*s);
    Store::Txn txn(*s, true);
    // The SID is handed back only once the commit has succeeded; a StoreError gives an empty
    // string instead.
    std::u16string sid = AddUserProfileIn(*s, userName);
    txn.Commit();
    return sid;
  } catch (const StoreError&) {
    return {};
  }
}

}  // namespace plat

// ---- The registry functions ------------------------------------------------------------

using namespace plat::reg;

extern "C" {

LSTATUS WINAPI RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, LPWSTR, DWORD, REGSAM samDesired,
                               const SECURITY_ATTRIBUTES*, PHKEY phkResult, LPDWORD lpdwDisposition) {
  // OpenKey would take a null subkey for the key itself, so it is refused here. The unnamed
  // parameters and the security attributes have no effect on the key.
  if (!lpSubKey) {
    if (phkResult) *phkResult = nullptr;
    return ERROR_INVALID_PARAMETER;
  }
  return OpenKey(hKey, lpSubKey, samDesired, true, phkResult, lpdwDisposition);
}

// The old forms give back a predefined root itself when no subkey is named.
LSTATUS WINAPI RegCreateKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult) {
  if (phkResult && (!lpSubKey || !*lpSubKey) && RootOf(hKey) != Root::None) {
    *phkResult = hKey;
    return ERROR_SUCCESS;
  }
  // MapAccess turns MAXIMUM_ALLOWED into KEY_ALL_ACCESS, so handles from the old forms carry full
  // rights.
  return OpenKey(hKey, lpSubKey, MAXIMUM_ALLOWED, true, phkResult, nullptr);
}

LSTATUS WINAPI RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult) {
  return OpenKey(hKey, lpSubKey, samDesired, false, phkResult, nullptr);
}

LSTATUS WINAPI RegOpenKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult) {
  if (phkResult && (!lpSubKey || !*lpSubKey) && RootOf(hKey) != Root::None) {
    *phkResult = hKey;
    return ERROR_SUCCESS;
  }
  return OpenKey(hKey, lpSubKey, MAXIMUM_ALLOWED, false, phkResult, nullptr);
}

LSTATUS WINAPI RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult) {
  std::u16string sub = lpSubKey ? plat::text::AnsiToWide(lpSubKey) : std::u16string();
  // Null is passed on as null rather than as an empty text, so the W form decides what it means.
  return RegOpenKeyExW(hKey, lpSubKey ? sub.c_str() : nullptr, ulOptions, samDesired, phkResult);
}

LSTATUS WINAPI RegCloseKey(HKEY hKey) {
  // Predefined handles are not in the table, so there is nothing to remove. This also lets a
  // caller close the root that RegOpenKeyW handed back.
  if (RootOf(hKey) != Root::None) return ERROR_SUCCESS;
  HANDLE h = reinterpret_cast<HANDLE>(hKey);
  // The type is looked up first so that a handle to some other object, such as an event, is
  // refused and not closed.
  if (!plat::LookupAs<KeyObject>(h, plat::KType::Registry) || !plat::RemoveHandle(h)) return ERROR_INVALID_HANDLE;
  return ERROR_SUCCESS;
}

// Every change is in the database when its call returns.
LSTATUS WINAPI RegFlushKey(HKEY hKey) {
  // All that is left to do is to resolve the handle, so an invalid handle or a deleted key still
  // gives its error.
  return OnKey(hKey, false, [](Store&, const Target&, Changes&) -> LSTATUS { return ERROR_SUCCESS; });
}

LSTATUS WINAPI RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                                LPDWORD lpcbData) {
  if (lpData && !lpcbData) return ERROR_INVALID_PARAMETER;
  Value v;
  if (LSTATUS e = QueryValue(hKey, lpValueName, lpReserved, &v)) return e;
  // Set before the size is tested, so a caller whose buffer is too small still learns the type.
  if (lpType) *lpType = v.type;
  return GiveData(v.data, lpData, lpcbData);
}

// Strings come back converted to the machine's ANSI code page; the sizes are
// those of the converted data.
LSTATUS WINAPI RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                                LPDWORD lpcbData) {
  if (lpData && !lpcbData) return ERROR_INVALID_PARAMETER;
  std::u16string name = lpValueName ? plat::text::AnsiToWide(lpValueName) : std::u16string();
  Value v;
  if (LSTATUS e = QueryValue(hKey, name.c_str(), lpReserved, &v)) return e;
  if (lpType) *lpType = v.type;
  // Converted before GiveData measures it: "ab" with its terminator is 6 bytes as stored, and 3 in
  // a single-byte code page.
  if (IsStringType(v.type)) v.data = plat::text::WideToAnsi(CharsOf(v.data));
  return GiveData(v.data, lpData, lpcbData);
}

LSTATUS WINAPI RegGetValueW(HKEY hkey, LPCWSTR lpSubKey, LPCWSTR lpValue, DWORD dwFlags, LPDWORD pdwType,
                            PVOID pvData, LPDWORD pcbData) {
  // Kept because GiveData overwrites *pcbData with the needed size; clearing the buffer by that
  // number could write past its end.
  DWORD room = pcbData ? *pcbData : 0;
  auto fail = [&](LSTATUS e) {
    if ((dwFlags & RRF_ZEROONFAILURE) && pvData && room) memset(pvData, 0, room);
    return e;
  };
  if ((dwFlags & RRF_RT_ANY) == 0 || (pvData && !pcbData)) return ERROR_INVALID_PARAMETER;
  // An unexpanded REG_EXPAND_SZ can only be asked for with RRF_NOEXPAND.
  if ((dwFlags & RRF_RT_ANY) == RRF_RT_REG_EXPAND_SZ && !(dwFlags & RRF_NOEXPAND)) return ERROR_INVALID_PARAMETER;
  HKEY key = hkey;
  if (lpSubKey && *lpSubKey) {
    REGSAM view = (dwFlags & RRF_SUBKEY_WOW6432KEY)   ? KEY_WOW64_32KEY
                  : (dwFlags & RRF_SUBKEY_WOW6464KEY) ? KEY_WOW64_64KEY
                                                      : 0;
    if (LSTATUS e = RegOpenKeyExW(hkey, lpSubKey, 0, KEY_QUERY_VALUE | view, &key)) return fail(e);
  }
  Value v;
  LSTATUS e = QueryValue(key, lpValue, nullptr, &v);
  // Closes only a key opened here, never the caller's own, and does so before the result is tested
  // so that a failed query does not leak the handle.
  if (key != hkey) RegCloseKey(key);
  if (e) return fail(e);
  if (v.type == REG_EXPAND_SZ && !(dwFlags & RRF_NOEXPAND)) {
    // Expansion comes before the type test, so an expanded value counts as REG_SZ: it is accepted
    // by RRF_RT_REG_SZ and reported to the caller with that type.
    v.data = BytesOf(ExpandEnvironment(CharsOf(v.data)));
    v.type = REG_SZ;
  }
  if (!(TypeFlag(v.type) & dwFlags)) return fail(ERROR_UNSUPPORTED_TYPE);
  // Done before the size is given, so the size the caller sees includes any terminator added here.
  if (IsStringType(v.type)) v.data = TerminatedString(std::move(v.data), v.type);
  if (pdwType) *pdwType = v.type;
  e = GiveData(v.data, static_cast<BYTE*>(pvData), pcbData);
  // A buffer that is too small counts as a failure too, and is cleared when RRF_ZEROONFAILURE is
  // set.
  return e ? fail(e) : e;
}

LSTATUS WINAPI RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData,
                              DWORD cbData) {
  return SetValue(hKey, lpValueName, dwType, lpData, cbData);
}

// Strings given in the machine's ANSI code page are stored as UTF-16, with
// exactly the characters given (a terminator only when one was given).
LSTATUS WINAPI RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData,
                              DWORD cbData) {
  if (!lpData && cbData) return ERROR_NOACCESS;
  std::u16string name = lpValueName ? plat::text::AnsiToWide(lpValueName) : std::u16string();
  if (!IsStringType(dwType) || !lpData) return SetValue(hKey, name.c_str(), dwType, lpData, cbData);
  // Built with an explicit length, so NULs inside the data, as in a REG_MULTI_SZ, are converted
  // too and do not end the text.
  std::u16string wide = plat::text::AnsiToWide(std::string_view(reinterpret_cast<const char*>(lpData), cbData));
  return SetValue(hKey, name.c_str(), dwType, wide.data(), wide.size() * sizeof(char16_t));
}

LSTATUS WINAPI RegSetKeyValueW(HKEY hKey, LPCWSTR lpSubKey, LPCWSTR lpValueName, DWORD dwType, LPCVOID lpData,
                               DWORD cbData) {
  if (!lpSubKey || !*lpSubKey) return SetValue(hKey, lpValueName, dwType, lpData, cbData);
  HKEY key;
  // Makes the key if it is missing, with just the right that SetValue tests for. This is a
  // transaction of its own: if setting the value then fails, a key created here remains.
  if (LSTATUS e = RegCreateKeyExW(hKey, lpSubKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr)) return e;
  LSTATUS e = SetValue(key, lpValueName, dwType, lpData, cbData);
  RegCloseKey(key);
  return e;
}

LSTATUS WINAPI RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) {
  std::u16string_view name = lpValueName ? lpValueName : u"";
  return OnKey(hKey, true, [&](Store& s, const Target& t, Changes& changes) -> LSTATUS {
    if (!t.Allows(KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    for (KeyId id : KeysOf(t)) {
      Value stored;
      // Stops at the first copy that has the value. After the user's value of a merged key is
      // deleted, the machine's value of that name shows through. The stored spelling is read
      // first, for the journal line.
      if (s.GetValue(id, name, &stored) && s.DeleteValue(id, name)) {
        changes.push_back("delete value " + Display(s.PathOf(id)) + "\\" + ValueDisplay(stored.name));
        return ERROR_SUCCESS;
      }
    }
    return ERROR_FILE_NOT_FOUND;
  });
}

LSTATUS WINAPI RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) { return DeleteKey(hKey, lpSubKey, 0); }

LSTATUS WINAPI RegDeleteKeyExW(HKEY hKey, LPCWSTR lpSubKey, REGSAM samDesired, DWORD) {
  return DeleteKey(hKey, lpSubKey, samDesired);
}

LSTATUS WINAPI RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey) { return DeleteTree(hKey, lpSubKey); }

LSTATUS WINAPI SHDeleteKeyW(HKEY hkey, LPCWSTR pszSubKey) { return DeleteTree(hkey, pszSubKey); }

LSTATUS WINAPI RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                             LPWSTR lpClass, LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
  if (!lpName || !lpcchName || lpReserved) return ERROR_INVALID_PARAMETER;
  return OnKey(hKey, false, [&](Store& s, const Target& t, Changes&) -> LSTATUS {
    if (!t.Allows(KEY_ENUMERATE_SUB_KEYS)) return ERROR_ACCESS_DENIED;
    auto names = SubkeysOf(s, t);
    // Indexes count within the list as it is at this call, so a caller that deletes keys while
    // counting upwards skips some.
    if (dwIndex >= names.size()) return ERROR_NO_MORE_ITEMS;
    if (LSTATUS e = GiveName(names[dwIndex], lpName, lpcchName)) return e;
    if (lpClass && lpcchClass && *lpcchClass) *lpClass = 0;
    if (lpcchClass) *lpcchClass = 0;
    if (lpftLastWriteTime) {
      Target child;
      // The 32-bit view is off because the name was listed from this very key; a redirection would
      // take the time from a different copy. For a merged key both sides of the child are found.
      Locate(s, t, {names[dwIndex]}, false, false, &child, nullptr);
      PutFileTime(StampOf(s, child), lpftLastWriteTime);
    }
    return ERROR_SUCCESS;
  });
}

LSTATUS WINAPI RegEnumKeyW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, DWORD cchName) {
  // `cchName` is this function's own copy, so the length written back does not reach the caller.
  return RegEnumKeyExW(hKey, dwIndex, lpName, &cchName, nullptr, nullptr, nullptr, nullptr);
}

LSTATUS WINAPI RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName,
                             LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  if (!lpValueName || !lpcchValueName || lpReserved || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
  return OnKey(hKey, false, [&](Store& s, const Target& t, Changes&) -> LSTATUS {
    if (!t.Allows(KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    auto values = ValuesOf(s, t);
    if (dwIndex >= values.size()) return ERROR_NO_MORE_ITEMS;
    const Value& v = values[dwIndex];
    // Name and type are written before the data, so they are already filled in when GiveData
    // answers ERROR_MORE_DATA.
    if (LSTATUS e = GiveName(v.name, lpValueName, lpcchValueName)) return e;
    if (lpType) *lpType = v.type;
    return GiveData(v.data, lpData, lpcbData);
  });
}

LSTATUS WINAPI RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved,
                                LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen,
                                LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen,
                                LPDWORD lpcbSecurityDescriptor, PFILETIME lpftLastWriteTime) {
  if (lpReserved) return ERROR_INVALID_PARAMETER;
  return OnKey(hKey, false, [&](Store& s, const Target& t, Changes&) -> LSTATUS {
    if (!t.Allows(KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    auto names = SubkeysOf(s, t);
    auto values = ValuesOf(s, t);
    // Names are measured in characters without the terminator and data in bytes. A caller that
    // sizes a name buffer from this has to add 1, since GiveName wants room for the terminator.
    DWORD maxName = 0, maxValueName = 0, maxData = 0;
    for (const auto& n : names) maxName = std::max<DWORD>(maxName, static_cast<DWORD>(n.size()));
    for (const auto& v : values) {
      maxValueName = std::max<DWORD>(maxValueName, static_cast<DWORD>(v.name.size()));
      maxData = std::max<DWORD>(maxData, static_cast<DWORD>(v.data.size()));
    }
    // Keys have no class here.
    if (lpClass && lpcchClass && *lpcchClass) *lpClass = 0;
    if (lpcchClass) *lpcchClass = 0;
    if (lpcSubKeys) *lpcSubKeys = static_cast<DWORD>(names.size());
    if (lpcbMaxSubKeyLen) *lpcbMaxSubKeyLen = maxName;
    if (lpcbMaxClassLen) *lpcbMaxClassLen = 0;
    if (lpcValues) *lpcValues = static_cast<DWORD>(values.size());
    if (lpcbMaxValueNameLen) *lpcbMaxValueNameLen = maxValueName;
    if (lpcbMaxValueLen) *lpcbMaxValueLen = maxData;
    if (lpcbSecurityDescriptor) *lpcbSecurityDescriptor = 0;
    PutFileTime(StampOf(s, t), lpftLastWriteTime);
    return ERROR_SUCCESS;
  });
}

}  // extern "C"
