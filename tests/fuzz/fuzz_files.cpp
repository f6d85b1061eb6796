// The device-to-drive conversion of a process image path and the true case
// of a path, on simulated file systems built from the fuzzer's bytes.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Orvel.h"
#include "Sim.h"

using simdesk::sim;

namespace {

constexpr std::uint32_t kPid = 40;

void Expect(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz_files: %s\n", what);
    std::abort();
  }
}

void Fresh() {
  UnloadProcessStatusLibrary();
  simdesk::Reset();
  sim().libraries = {u"C:\\Windows\\system32\\Psapi.dll"};
}

// Nothing of a query is left behind but the kept library.
void ExpectReleased() {
  Expect(sim().openHandles.empty(), "a handle left open");
  Expect(sim().errorMode == 0, "error mode not restored");
  Expect(sim().criticalErrorDialogs == 0, "a critical-error dialog would show");
  UnloadProcessStatusLibrary();
  Expect(sim().loadedModules.empty(), "a library left loaded");
}

std::u16string Ascii(const std::string& s) {
  return std::u16string(s.begin(), s.end());
}

std::u16string TakeDeviceName(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange<int>(0, 4)) {
    case 0:
      return u"";
    case 1:
      return u"\\Device\\CdRom" + Ascii(std::to_string(in.ConsumeIntegralInRange<int>(0, 2)));
    case 2: {  // several targets: only the first counts
      return u"\\Device\\HarddiskVolume" +
             Ascii(std::to_string(in.ConsumeIntegralInRange<int>(1, 12))) + u'\0' +
             u"\\Device\\Other";
    }
    case 3: {
      std::u16string s;
      const std::size_t n = in.ConsumeIntegralInRange<std::size_t>(0, 300);
      for (std::size_t i = 0; i < n; ++i)
        s.push_back(in.ConsumeBool() ? u'\\' : in.ConsumeIntegral<char16_t>());
      return s;
    }
    default:
      return u"\\Device\\HarddiskVolume" +
             Ascii(std::to_string(in.ConsumeIntegralInRange<int>(1, 12)));
  }
}

// The drive-letter form the conversion must give for `path`.
std::u16string ExpectedDrivePath(const std::u16string& device) {
  const std::u16string path = device.size() + 1 > 260 ? u"" : CutAtNul(device);
  for (int i = 0; i < 26; ++i) {
    if ((sim().logicalDrives & (1u << i)) == 0) continue;
    const std::u16string letter{static_cast<char16_t>(u'A' + i), u':'};
    const auto it = sim().dosDevices.find(letter);
    if (it == sim().dosDevices.end() || it->second.size() + 2 > 260) continue;
    const std::u16string name = CutAtNul(it->second);
    if (name.empty() || path.size() <= name.size()) continue;
    if (path.compare(0, name.size(), name) == 0 && path[name.size()] == u'\\')
      return letter + path.substr(name.size());
  }
  return path;
}

void CheckDeviceToDrive(FuzzedDataProvider& in) {
  Fresh();
  sim().logicalDrives = in.ConsumeIntegral<std::uint32_t>() & 0x03FFFFFF;
  for (int i = 0; i < 26; ++i) {
    if (!in.ConsumeBool()) continue;
    sim().dosDevices[std::u16string{static_cast<char16_t>(u'A' + i), u':'}] = TakeDeviceName(in);
  }
  std::u16string device = in.ConsumeBool() ? TakeDeviceName(in) : u"\\Device\\HarddiskVolume1";
  const std::size_t parts = in.ConsumeIntegralInRange<std::size_t>(0, 40);
  for (std::size_t i = 0; i < parts; ++i) {
    device += in.ConsumeBool() ? u"\\" : u"";
    device += Ascii(in.ConsumeRandomLengthString(12));
  }
  auto& p = sim().processes[kPid];
  p.firstQueryFails = true;
  p.deviceImagePath = device;
  simdesk::Window w;
  w.pid = kPid;
  const os::Hwnd h = sim().AddWindow(w);

  const std::u16string got = GetProcessImagePath(h);
  Expect(got == ExpectedDrivePath(device), "device path converted to another drive path");
  ExpectReleased();
}

// A folder tree on C: (ready) and D: (no medium); names in both cases, some
// with 8.3 aliases, some hidden from directory searches.
struct Entry {
  std::u16string path;
  std::u16string alias;
  bool directory = false;
  bool hidden = false;
  int parent = -1;  // index into the entries, -1 for the drive's root
};

std::u16string TakeName(FuzzedDataProvider& in) {
  static const char16_t kLetters[] = u"aAbBcC .-_\u00E9\u00C9";
  std::u16string name;
  const std::size_t n = in.ConsumeIntegralInRange<std::size_t>(1, 6);
  for (std::size_t i = 0; i < n; ++i)
    name.push_back(kLetters[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kLetters) - 2)]);
  // Windows drops trailing dots and blanks; the simulated desktop keeps them.
  while (!name.empty() && (name.back() == u'.' || name.back() == u' ')) name.pop_back();
  if (name.empty() || name == u"." || name == u"..") name = u"n";
  return name;
}

char16_t Fold(char16_t c) {
  return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 0x20) : c;
}
bool SameName(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Fold(a[i]) != Fold(b[i])) return false;
  return true;
}

void CheckTrueCase(FuzzedDataProvider& in) {
  Fresh();
  sim().logicalDrives = (1u << 2) | (1u << 3);
  sim().readyDrives = {u'C'};
  const char16_t drive = in.ConsumeBool() ? u'C' : u'D';
  std::vector<Entry> entries;
  const std::size_t count = in.ConsumeIntegralInRange<std::size_t>(1, 12);
  for (std::size_t i = 0; i < count; ++i) {
    Entry e;
    // Parents are earlier directories (or the root).
    std::vector<int> dirs{-1};
    for (std::size_t j = 0; j < entries.size(); ++j)
      if (entries[j].directory) dirs.push_back(static_cast<int>(j));
    e.parent = dirs[in.ConsumeIntegralInRange<std::size_t>(0, dirs.size() - 1)];
    const std::u16string folder =
        e.parent < 0 ? std::u16string{drive, u':'} : entries[e.parent].path;
    const std::u16string name = TakeName(in);
    bool clash = false;  // names compare without regard to case
    for (const Entry& other : entries)
      clash = clash || (other.parent == e.parent && SameName(other.path, folder + u"\\" + name));
    if (clash) continue;
    e.path = folder + u"\\" + name;
    e.directory = in.ConsumeBool();
    e.hidden = in.ConsumeIntegralInRange<int>(0, 7) == 0;
    if (in.ConsumeBool()) e.alias = u"A~" + Ascii(std::to_string(i));
    sim().AddFile({.path = e.path,
                   .shortName = e.alias,
                   .directory = e.directory,
                   .hiddenFromSearch = e.hidden});
    entries.push_back(e);
  }
  if (entries.empty()) return;
  const int pick = static_cast<int>(in.ConsumeIntegralInRange<std::size_t>(0, entries.size() - 1));

  // The query: each component in another letter case or by its alias.
  std::vector<int> chain;
  for (int i = pick; i >= 0; i = entries[i].parent) chain.insert(chain.begin(), i);
  std::u16string query{drive, u':'}, expected{drive, u':'};
  for (const int i : chain) {
    const Entry& e = entries[i];
    const std::u16string stored = e.path.substr(e.path.rfind(u'\\') + 1);
    std::u16string written = stored;
    if (!e.alias.empty() && in.ConsumeBool()) {
      written = e.alias;
    } else {
      for (char16_t& c : written)
        if (in.ConsumeBool())
          c = (c >= u'a' && c <= u'z') ? c - 0x20 : (c >= u'A' && c <= u'Z') ? c + 0x20 : c;
    }
    query += u"\\" + written;
    // A search that cannot see the entry leaves the component as written.
    expected += u"\\" + (e.hidden ? written : stored);
  }
  Expect(GetTrueCasePath(query) == expected, "true case differs");
  const Entry& target = entries[pick];
  const bool exists = drive == u'C' && !target.directory;
  Expect(FileExistsOnReadyDrive(query) == exists, "existence of a file");
  ExpectReleased();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  if (in.ConsumeBool())
    CheckDeviceToDrive(in);
  else
    CheckTrueCase(in);
  // Each input frees what it allocated, so libFuzzer's leak check has
  // nothing to look into unless something really leaked.
  UnloadProcessStatusLibrary();
  simdesk::Reset();
  return 0;
}
