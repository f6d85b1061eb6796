// resprobe EXE [ICO MANIFEST]: opens a built Kelvaris.exe as a data file, the way the shell
// and the loader see it, and checks what it declares outside its code: the
// manifest, the version resource and the application icon. Given the icon
// and manifest files of res/, it also checks that the exe carries exactly
// those.
//
// Prints one line per check ("ok" or "FAIL") and exits with 0 when every check
// passed, 1 when any failed, 2 when the file could not be opened at all.
// Loading as a data file works for both the 32- and the 64-bit exe from a
// 64-bit process, so one probe covers both builds.

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

int g_failures = 0;

void Expect(bool ok, const std::string& what) {
  std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
  if (!ok) ++g_failures;
}

std::string Utf8(const std::wstring& w) {
  if (w.empty()) return {};
  int n = ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0,
                                nullptr, nullptr);
  std::string s(static_cast<size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr,
                        nullptr);
  return s;
}

// The bytes of one resource, empty when it is missing.
std::vector<std::uint8_t> ResourceBytes(HMODULE mod, LPCWSTR name, LPCWSTR type) {
  HRSRC res = ::FindResourceW(mod, name, type);
  if (!res) return {};
  HGLOBAL mem = ::LoadResource(mod, res);
  DWORD size = ::SizeofResource(mod, res);
  const void* p = mem ? ::LockResource(mem) : nullptr;
  if (!p || size == 0) return {};
  const auto* b = static_cast<const std::uint8_t*>(p);
  return std::vector<std::uint8_t>(b, b + size);
}

// ---- A small XML reader, enough for a manifest: elements, attributes,
// namespaces with scope, text, comments and the declaration. ----

struct Element {
  std::string ns;                            // namespace URI
  std::string local;                         // name without prefix
  std::map<std::string, std::string> attrs;  // unprefixed attributes
  std::string text;
  std::vector<size_t> children;
};

struct XmlDoc {
  std::vector<Element> elems;  // [0] is the root when ok
  bool ok = false;
  std::string error;
};

std::string DecodeEntities(const std::string& s) {
  static const std::pair<const char*, char> kEntities[] = {
      {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}};
  std::string out;
  for (size_t i = 0; i < s.size();) {
    bool replaced = false;
    if (s[i] == '&') {
      for (const auto& [name, ch] : kEntities) {
        size_t n = std::strlen(name);
        if (s.compare(i, n, name) == 0) {
          out += ch;
          i += n;
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out += s[i++];
  }
  return out;
}

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

XmlDoc ParseXml(const std::string& src) {
  XmlDoc doc;
  struct Open {
    size_t elem;
    std::string qname;
    std::map<std::string, std::string> ns;  // prefix ("" = default) -> URI
  };
  std::vector<Open> stack;
  auto fail = [&](const std::string& why) {
    doc.ok = false;
    doc.error = why;
    return doc;
  };
  auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  bool root_done = false;
  size_t i = 0;
  while (i < src.size()) {
    if (src[i] != '<') {
      size_t next = src.find('<', i);
      if (next == std::string::npos) next = src.size();
      std::string text = src.substr(i, next - i);
      if (!stack.empty()) {
        doc.elems[stack.back().elem].text += DecodeEntities(text);
      } else if (!Trim(text).empty()) {
        return fail("text outside the root element");
      }
      i = next;
      continue;
    }
    if (src.compare(i, 4, "<!--") == 0) {
      size_t end = src.find("-->", i + 4);
      if (end == std::string::npos) return fail("unterminated comment");
      i = end + 3;
      continue;
    }
    if (src.compare(i, 2, "<?") == 0) {
      size_t end = src.find("?>", i + 2);
      if (end == std::string::npos) return fail("unterminated declaration");
      i = end + 2;
      continue;
    }
    if (src.compare(i, 2, "</") == 0) {
      size_t end = src.find('>', i);
      if (end == std::string::npos) return fail("unterminated end tag");
      std::string qname = Trim(src.substr(i + 2, end - i - 2));
      if (stack.empty() || stack.back().qname != qname) return fail("mismatched </" + qname + ">");
      stack.pop_back();
      if (stack.empty()) root_done = true;
      i = end + 1;
      continue;
    }
    // Start tag.
    if (root_done) return fail("second root element");
    size_t p = i + 1;
    size_t name_end = p;
    while (name_end < src.size() && !is_space(src[name_end]) && src[name_end] != '>' &&
           src[name_end] != '/')
      ++name_end;
    std::string qname = src.substr(p, name_end - p);
    if (qname.empty()) return fail("empty element name");
    p = name_end;
    std::map<std::string, std::string> raw;  // qualified attribute name -> value
    bool self_closing = false;
    for (;;) {
      while (p < src.size() && is_space(src[p])) ++p;
      if (p >= src.size()) return fail("unterminated start tag <" + qname);
      if (src[p] == '>') {
        ++p;
        break;
      }
      if (src.compare(p, 2, "/>") == 0) {
        self_closing = true;
        p += 2;
        break;
      }
      size_t eq = src.find('=', p);
      if (eq == std::string::npos) return fail("attribute without value in <" + qname);
      std::string aname = Trim(src.substr(p, eq - p));
      size_t q = eq + 1;
      while (q < src.size() && is_space(src[q])) ++q;
      if (q >= src.size() || (src[q] != '"' && src[q] != '\'')) return fail("unquoted attribute");
      size_t close = src.find(src[q], q + 1);
      if (close == std::string::npos) return fail("unterminated attribute value");
      if (raw.count(aname)) return fail("duplicate attribute " + aname);
      raw[aname] = DecodeEntities(src.substr(q + 1, close - q - 1));
      p = close + 1;
    }
    Open open;
    open.qname = qname;
    open.ns = stack.empty() ? std::map<std::string, std::string>{} : stack.back().ns;
    Element e;
    for (const auto& [aname, value] : raw) {
      if (aname == "xmlns") {
        open.ns[""] = value;
      } else if (aname.rfind("xmlns:", 0) == 0) {
        open.ns[aname.substr(6)] = value;
      } else if (aname.find(':') == std::string::npos) {
        e.attrs[aname] = value;
      }
    }
    size_t colon = qname.find(':');
    std::string prefix = colon == std::string::npos ? "" : qname.substr(0, colon);
    e.local = colon == std::string::npos ? qname : qname.substr(colon + 1);
    auto it = open.ns.find(prefix);
    if (it == open.ns.end() && !prefix.empty()) return fail("unbound prefix " + prefix);
    e.ns = it == open.ns.end() ? "" : it->second;
    size_t idx = doc.elems.size();
    if (!stack.empty()) doc.elems[stack.back().elem].children.push_back(idx);
    doc.elems.push_back(std::move(e));
    open.elem = idx;
    if (self_closing) {
      if (stack.empty()) root_done = true;
    } else {
      stack.push_back(std::move(open));
    }
    i = p;
  }
  if (!stack.empty()) return fail("unclosed <" + stack.back().qname + ">");
  if (doc.elems.empty()) return fail("no root element");
  doc.ok = true;
  return doc;
}

// Children of elem with the given namespace and name.
std::vector<size_t> Children(const XmlDoc& d, size_t elem, const std::string& ns,
                             const std::string& local) {
  std::vector<size_t> out;
  for (size_t c : d.elems[elem].children)
    if (d.elems[c].ns == ns && d.elems[c].local == local) out.push_back(c);
  return out;
}

// The single element at the end of a path of (namespace, name) steps, or -1.
long Path(const XmlDoc& d, size_t from,
          std::initializer_list<std::pair<const char*, const char*>> steps) {
  size_t at = from;
  for (const auto& [ns, local] : steps) {
    auto c = Children(d, at, ns, local);
    if (c.size() != 1) return -1;
    at = c[0];
  }
  return static_cast<long>(at);
}

std::string Attr(const XmlDoc& d, long elem, const char* name) {
  if (elem < 0) return "(missing element)";
  const auto& a = d.elems[static_cast<size_t>(elem)].attrs;
  auto it = a.find(name);
  return it == a.end() ? "(missing)" : it->second;
}

bool ValidUtf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    int n = c < 0x80             ? 0
            : (c & 0xE0) == 0xC0 ? 1
            : (c & 0xF0) == 0xE0 ? 2
            : (c & 0xF8) == 0xF0 ? 3
                                 : -1;
    if (n < 0 || i + n >= s.size()) return false;
    for (int k = 1; k <= n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n + 1;
  }
  return true;
}

constexpr const char* kAsmV1 = "urn:schemas-microsoft-com:asm.v1";
constexpr const char* kAsmV3 = "urn:schemas-microsoft-com:asm.v3";
constexpr const char* kWs2005 = "http://schemas.microsoft.com/SMI/2005/WindowsSettings";
constexpr const char* kWs2016 = "http://schemas.microsoft.com/SMI/2016/WindowsSettings";
constexpr const char* kCompat = "urn:schemas-microsoft-com:compatibility.v1";

void CheckManifest(HMODULE mod) {
  std::printf("-- manifest\n");
  auto bytes = ResourceBytes(mod, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  Expect(!bytes.empty(), "RT_MANIFEST resource 1 present");
  if (bytes.empty()) return;
  std::string text(bytes.begin(), bytes.end());
  Expect(ValidUtf8(text), "manifest text is valid UTF-8");
  Expect(text.rfind("\xEF\xBB\xBF", 0) != 0, "manifest has no byte order mark");
  size_t decl_end = text.find("?>");
  std::string decl = text.rfind("<?xml", 0) == 0 && decl_end != std::string::npos
                         ? text.substr(0, decl_end)
                         : std::string();
  Expect(decl.find("encoding=\"UTF-8\"") != std::string::npos,
         "XML declaration says encoding UTF-8");

  XmlDoc d = ParseXml(text);
  Expect(d.ok, "manifest parses as XML" + (d.ok ? std::string() : ": " + d.error));
  if (!d.ok) return;
  const Element& root = d.elems[0];
  Expect(root.ns == kAsmV1 && root.local == "assembly", "root is asm.v1 assembly");
  Expect(Attr(d, 0, "manifestVersion") == "1.0", "manifestVersion 1.0");
  Expect(Children(d, 0, kAsmV1, "assemblyIdentity").empty(),
         "application manifest without an assemblyIdentity of its own");

  long ws = Path(d, 0, {{kAsmV3, "application"}, {kAsmV3, "windowsSettings"}});
  Expect(ws >= 0, "application/windowsSettings present once");
  if (ws >= 0) {
    auto aware = Children(d, static_cast<size_t>(ws), kWs2005, "dpiAware");
    auto awareness = Children(d, static_cast<size_t>(ws), kWs2016, "dpiAwareness");
    std::string v1 = aware.size() == 1 ? Trim(d.elems[aware[0]].text) : "(missing)";
    std::string v2 = awareness.size() == 1 ? Trim(d.elems[awareness[0]].text) : "(missing)";
    Expect(v1 == "true/pm", "dpiAware (2005 namespace) is \"true/pm\": got \"" + v1 + "\"");
    Expect(v2 == "PerMonitor",
           "dpiAwareness (2016 namespace) is \"PerMonitor\": got \"" + v2 + "\"");
    Expect(d.elems[static_cast<size_t>(ws)].children.size() == 2,
           "windowsSettings holds exactly those two entries");
  }

  long id = Path(
      d, 0, {{kAsmV1, "dependency"}, {kAsmV1, "dependentAssembly"}, {kAsmV1, "assemblyIdentity"}});
  Expect(id >= 0, "dependency/dependentAssembly/assemblyIdentity present once");
  static const std::pair<const char*, const char*> kDependency[] = {
      {"type", "win32"},      {"name", "Microsoft.Windows.Common-Controls"},
      {"version", "6.0.0.0"}, {"publicKeyToken", "6595b64144ccf1df"},
      {"language", "*"},      {"processorArchitecture", "*"},
  };
  for (const auto& [name, want] : kDependency) {
    std::string got = Attr(d, id, name);
    Expect(got == want,
           std::string("dependency ") + name + " = \"" + want + "\": got \"" + got + "\"");
  }
  Expect(Children(d, 0, kAsmV1, "dependency").size() == 1, "exactly one dependency");

  long level = Path(d, 0,
                    {{kAsmV3, "trustInfo"},
                     {kAsmV3, "security"},
                     {kAsmV3, "requestedPrivileges"},
                     {kAsmV3, "requestedExecutionLevel"}});
  Expect(Attr(d, level, "level") == "asInvoker",
         "requestedExecutionLevel level = asInvoker: got " + Attr(d, level, "level"));
  Expect(Attr(d, level, "uiAccess") == "false",
         "requestedExecutionLevel uiAccess = false: got " + Attr(d, level, "uiAccess"));

  static const char* const kSupportedOs[] = {
      "{e2011457-1546-43c5-a5fe-008deee3d3f0}",  // Vista
      "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  // 7
      "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  // 8
      "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  // 8.1
      "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  // 10
  };
  long compat = Path(d, 0, {{kCompat, "compatibility"}, {kCompat, "application"}});
  std::vector<std::string> got;
  if (compat >= 0)
    for (size_t c : Children(d, static_cast<size_t>(compat), kCompat, "supportedOS"))
      got.push_back(d.elems[c].attrs.count("Id") ? d.elems[c].attrs.at("Id") : "(no Id)");
  bool same = got.size() == std::size(kSupportedOs);
  for (size_t k = 0; same && k < got.size(); ++k) same = got[k] == kSupportedOs[k];
  std::string list;
  for (const auto& g : got) list += (list.empty() ? "" : " ") + g;
  Expect(same, "supportedOS: Vista, 7, 8, 8.1, 10 in this order: got [" + list + "]");
  if (compat >= 0)
    Expect(d.elems[static_cast<size_t>(compat)].children.size() == got.size(),
           "compatibility/application holds only supportedOS entries");

  // Nothing beyond these: the top level holds exactly the four sections.
  Expect(root.children.size() == 4,
         "assembly holds exactly application, dependency, "
         "trustInfo, compatibility: got " +
             std::to_string(root.children.size()) + " children");
}

// ---- Version resource, read through version.dll like Explorer's
// properties page does. Bound at run time so the probe needs no extra
// import library. ----

using VerQueryValueWFn = BOOL(WINAPI*)(LPCVOID, LPCWSTR, LPVOID*, PUINT);

void CheckVersion(HMODULE mod) {
  std::printf("-- version\n");
  auto bytes = ResourceBytes(mod, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(16));
  Expect(!bytes.empty(), "RT_VERSION resource 1 present");
  if (bytes.empty()) return;
  HMODULE ver = ::LoadLibraryW(L"version.dll");
  auto query = ver ? reinterpret_cast<VerQueryValueWFn>(
                         reinterpret_cast<void*>(::GetProcAddress(ver, "VerQueryValueW")))
                   : nullptr;
  Expect(query != nullptr, "version.dll VerQueryValueW available");
  if (!query) {
    if (ver) ::FreeLibrary(ver);
    return;
  }
  // GetFileVersionInfoW hands out a buffer with room behind the block for
  // the system's own conversions; give the copy the same room.
  std::vector<std::uint8_t> block(bytes.size() * 2 + 16, 0);
  std::memcpy(block.data(), bytes.data(), bytes.size());

  void* p = nullptr;
  UINT len = 0;
  bool fixed_ok = query(block.data(), L"\\", &p, &len) && len >= sizeof(VS_FIXEDFILEINFO);
  Expect(fixed_ok, "VS_FIXEDFILEINFO present");
  if (fixed_ok) {
    VS_FIXEDFILEINFO ffi;
    std::memcpy(&ffi, p, sizeof ffi);
    char buf[160];
    std::snprintf(buf, sizeof buf, "file version 1.0.2.0: got %u.%u.%u.%u",
                  static_cast<unsigned>(HIWORD(ffi.dwFileVersionMS)),
                  static_cast<unsigned>(LOWORD(ffi.dwFileVersionMS)),
                  static_cast<unsigned>(HIWORD(ffi.dwFileVersionLS)),
                  static_cast<unsigned>(LOWORD(ffi.dwFileVersionLS)));
    Expect(ffi.dwSignature == 0xFEEF04BD, "fixed info signature");
    Expect(ffi.dwFileVersionMS == 0x00010000 && ffi.dwFileVersionLS == 0x00020000, buf);
    std::snprintf(buf, sizeof buf, "product version 1.0.0.0: got %u.%u.%u.%u",
                  static_cast<unsigned>(HIWORD(ffi.dwProductVersionMS)),
                  static_cast<unsigned>(LOWORD(ffi.dwProductVersionMS)),
                  static_cast<unsigned>(HIWORD(ffi.dwProductVersionLS)),
                  static_cast<unsigned>(LOWORD(ffi.dwProductVersionLS)));
    Expect(ffi.dwProductVersionMS == 0x00010000 && ffi.dwProductVersionLS == 0, buf);
    Expect(ffi.dwFileType == VFT_APP, "file type is an application");
    Expect((ffi.dwFileFlags & ffi.dwFileFlagsMask & (VS_FF_DEBUG | VS_FF_PRERELEASE)) == 0,
           "neither debug nor prerelease flagged");
  }

  p = nullptr;
  len = 0;
  bool tr_ok = query(block.data(), L"\\VarFileInfo\\Translation", &p, &len) && len >= 4;
  std::vector<std::pair<WORD, WORD>> translations;
  for (UINT k = 0; tr_ok && k + 4 <= len; k += 4) {
    WORD pair[2];
    std::memcpy(pair, static_cast<std::uint8_t*>(p) + k, 4);
    translations.emplace_back(pair[0], pair[1]);
  }
  char buf[160];
  std::snprintf(buf, sizeof buf, "one translation, 0x0411 / 932: got %u entries, first 0x%04X / %u",
                static_cast<unsigned>(translations.size()),
                translations.empty() ? 0u : translations[0].first,
                translations.empty() ? 0u : translations[0].second);
  Expect(
      translations.size() == 1 && translations[0].first == 0x0411 && translations[0].second == 932,
      buf);

  static const std::pair<const wchar_t*, const wchar_t*> kStrings[] = {
      {L"FileVersion", L"1.0.2.0"},           {L"ProductVersion", L"1.0"},
      {L"ProductName", L"Kelvaris"},          {L"InternalName", L"Kelvaris"},
      {L"OriginalFilename", L"Kelvaris.exe"},
  };
  for (const auto& [name, want] : kStrings) {
    std::wstring path = std::wstring(L"\\StringFileInfo\\041103A4\\") + name;
    p = nullptr;
    len = 0;
    std::wstring got = query(block.data(), path.c_str(), &p, &len) && p
                           ? std::wstring(static_cast<const wchar_t*>(p))
                           : L"(missing)";
    Expect(got == want,
           "041103A4 " + Utf8(name) + " = \"" + Utf8(want) + "\": got \"" + Utf8(got) + "\"");
  }
  for (const wchar_t* name : {L"CompanyName", L"FileDescription", L"LegalCopyright"}) {
    std::wstring path = std::wstring(L"\\StringFileInfo\\041103A4\\") + name;
    p = nullptr;
    len = 0;
    bool present = query(block.data(), path.c_str(), &p, &len) && p && len > 1;
    std::wstring got = present ? std::wstring(static_cast<const wchar_t*>(p)) : L"";
    Expect(present && !got.empty(), "041103A4 " + Utf8(name) + " present: \"" + Utf8(got) + "\"");
  }
  ::FreeLibrary(ver);
}

// ---- Icon group "MAINICON" ----

#pragma pack(push, 2)
struct GroupIconDir {
  WORD reserved;
  WORD type;
  WORD count;
};
struct GroupIconEntry {
  BYTE width;
  BYTE height;
  BYTE colors;
  BYTE reserved;
  WORD planes;
  WORD bit_count;
  DWORD bytes;
  WORD id;
};
#pragma pack(pop)

struct IconSpec {
  int size;
  int bpp;
};
constexpr IconSpec kIcons[] = {{32, 4},   {16, 4},  {48, 8},  {32, 8}, {16, 8},
                               {256, 32}, {48, 32}, {32, 32}, {16, 32}};

std::uint32_t BigEndian32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         p[3];
}

void CheckIcon(HMODULE mod) {
  std::printf("-- icon\n");
  auto group = ResourceBytes(mod, L"MAINICON", MAKEINTRESOURCEW(14));
  Expect(group.size() >= sizeof(GroupIconDir), "RT_GROUP_ICON \"MAINICON\" present");
  if (group.size() < sizeof(GroupIconDir)) return;
  GroupIconDir dir;
  std::memcpy(&dir, group.data(), sizeof dir);
  Expect(dir.reserved == 0 && dir.type == 1, "group header says icon");
  Expect(dir.count == std::size(kIcons), "nine images: got " + std::to_string(dir.count));
  size_t have = (group.size() - sizeof dir) / sizeof(GroupIconEntry);
  size_t n = std::min<size_t>(dir.count, have);
  for (size_t k = 0; k < n && k < std::size(kIcons); ++k) {
    GroupIconEntry e;
    std::memcpy(&e, group.data() + sizeof dir + k * sizeof e, sizeof e);
    int w = e.width ? e.width : 256;
    int h = e.height ? e.height : 256;
    const IconSpec& want = kIcons[k];
    char buf[200];
    std::snprintf(buf, sizeof buf, "image %zu is %dx%d %d bpp: group says %dx%d %d bpp", k + 1,
                  want.size, want.size, want.bpp, w, h, e.bit_count);
    Expect(w == want.size && h == want.size && e.bit_count == want.bpp && e.planes == 1, buf);
    Expect(e.colors == (want.bpp == 4 ? 16 : 0),
           "image " + std::to_string(k + 1) + " colour count " + std::to_string(e.colors));

    auto img = ResourceBytes(mod, MAKEINTRESOURCEW(e.id), MAKEINTRESOURCEW(3));
    Expect(!img.empty() && img.size() == e.bytes,
           "image " + std::to_string(k + 1) + " RT_ICON " + std::to_string(e.id) + " of " +
               std::to_string(e.bytes) + " bytes: found " + std::to_string(img.size()));
    if (img.size() < 40) continue;

    static const std::uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    bool is_png = std::memcmp(img.data(), kPng, 8) == 0;
    if (want.size == 256) {
      Expect(is_png, "image " + std::to_string(k + 1) + " (256x256) stored as PNG");
      // IHDR: width, height, bit depth 8, colour type 6 (RGBA) = 32 bpp.
      bool ihdr = img.size() >= 33 && std::memcmp(img.data() + 12, "IHDR", 4) == 0;
      Expect(ihdr && BigEndian32(img.data() + 16) == 256 && BigEndian32(img.data() + 20) == 256 &&
                 img[24] == 8 && img[25] == 6,
             "PNG header: 256x256, 8 bits per channel, RGBA");
    } else {
      BITMAPINFOHEADER bih;
      std::memcpy(&bih, img.data(), sizeof bih);
      size_t xor_stride = ((want.size * want.bpp + 31) / 32) * 4;
      size_t and_stride = ((want.size + 31) / 32) * 4;
      size_t palette = want.bpp <= 8 ? (size_t{1} << want.bpp) * 4 : 0;
      size_t expect = 40 + palette + (xor_stride + and_stride) * want.size;
      std::snprintf(buf, sizeof buf,
                    "image %zu DIB: %ldx%ld (height doubled) %d bpp, %zu bytes with AND mask: got "
                    "%ldx%ld %d bpp, %zu bytes",
                    k + 1, static_cast<long>(want.size), static_cast<long>(want.size * 2), want.bpp,
                    expect, static_cast<long>(bih.biWidth), static_cast<long>(bih.biHeight),
                    bih.biBitCount, img.size());
      Expect(!is_png && bih.biSize == 40 && bih.biWidth == want.size &&
                 bih.biHeight == want.size * 2 && bih.biBitCount == want.bpp && bih.biPlanes == 1 &&
                 bih.biCompression == BI_RGB && img.size() == expect,
             buf);
    }
    // The system itself must be able to make an icon of the image.
    HICON icon = ::CreateIconFromResourceEx(img.data(), static_cast<DWORD>(img.size()), TRUE,
                                            0x00030000, want.size, want.size, LR_DEFAULTCOLOR);
    Expect(icon != nullptr, "image " + std::to_string(k + 1) + " decodes to an icon");
    if (icon) ::DestroyIcon(icon);
  }
  // The sizes the tray and the shell ask for: the system's own choice from
  // the group must be an image of that size, and the icon must load.
  for (int size : {16, 32, 48, 256}) {
    int id = ::LookupIconIdFromDirectoryEx(group.data(), TRUE, size, size, LR_DEFAULTCOLOR);
    int chosen = 0;
    for (size_t k = 0; k < n; ++k) {
      GroupIconEntry e;
      std::memcpy(&e, group.data() + sizeof dir + k * sizeof e, sizeof e);
      if (e.id == id) chosen = e.width ? e.width : 256;
    }
    HICON icon =
        static_cast<HICON>(::LoadImageW(mod, L"MAINICON", IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
    Expect(chosen == size && icon != nullptr,
           "system picks a " + std::to_string(size) + "-pixel image for size " +
               std::to_string(size) + ": got " + std::to_string(chosen) +
               (icon ? ", LoadImageW ok" : ", LoadImageW failed"));
    if (icon) ::DestroyIcon(icon);
  }
}

// ---- The built resources against the files in res/ ----

std::vector<std::uint8_t> ReadFileBytes(const wchar_t* path) {
  std::vector<std::uint8_t> out;
  FILE* f = ::_wfopen(path, L"rb");
  if (!f) return out;
  std::uint8_t buf[4096];
  size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + got);
  std::fclose(f);
  return out;
}

// An exe built before the last change of res/ carries old resources; the
// build does not always notice such a change by itself.
void CheckSameAsSources(HMODULE mod, const wchar_t* ico_path, const wchar_t* manifest_path) {
  std::printf("-- same as %s and %s\n", Utf8(ico_path).c_str(), Utf8(manifest_path).c_str());
  auto manifest = ReadFileBytes(manifest_path);
  Expect(!manifest.empty(), "manifest file readable");
  Expect(ResourceBytes(mod, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)) == manifest,
         "manifest resource equals the manifest file byte for byte");

  auto ico = ReadFileBytes(ico_path);
  auto group = ResourceBytes(mod, L"MAINICON", MAKEINTRESOURCEW(14));
  Expect(ico.size() >= 6 && group.size() >= 6, "icon file readable and icon group present");
  if (ico.size() < 6 || group.size() < 6) return;
  WORD ico_count, group_count;
  std::memcpy(&ico_count, ico.data() + 4, 2);
  std::memcpy(&group_count, group.data() + 4, 2);
  Expect(ico_count == group_count,
         "icon file and group hold the same number of images: " + std::to_string(ico_count) +
             " and " + std::to_string(group_count));
  for (size_t k = 0; k < std::min(ico_count, group_count); ++k) {
    // The file's entry: 12 bytes as in the group, then the image's offset
    // where the group has a 2-byte resource id.
    size_t fe = 6 + 16 * k, ge = 6 + 14 * k;
    if (fe + 16 > ico.size() || ge + 14 > group.size()) break;
    DWORD bytes, offset;
    WORD id;
    std::memcpy(&bytes, ico.data() + fe + 8, 4);
    std::memcpy(&offset, ico.data() + fe + 12, 4);
    std::memcpy(&id, group.data() + ge + 12, 2);
    bool same_entry = std::memcmp(ico.data() + fe, group.data() + ge, 12) == 0;
    auto img = ResourceBytes(mod, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(3));
    bool same_bits = offset + static_cast<size_t>(bytes) <= ico.size() && img.size() == bytes &&
                     std::memcmp(img.data(), ico.data() + offset, bytes) == 0;
    Expect(same_entry && same_bits, "image " + std::to_string(k + 1) +
                                        " equals the icon file's image " + std::to_string(k + 1) +
                                        (same_entry ? "" : " (entry differs)") +
                                        (same_bits ? "" : " (bits differ)"));
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2 && argc != 4) {
    std::printf("usage: resprobe EXE [ICO MANIFEST]\n");
    return 2;
  }
  std::printf("resources of %s\n", Utf8(argv[1]).c_str());
  HMODULE mod =
      ::LoadLibraryExW(argv[1], nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (!mod) {
    std::printf("FAIL cannot open as a data file (error %lu)\n", ::GetLastError());
    return 2;
  }
  CheckManifest(mod);
  CheckVersion(mod);
  CheckIcon(mod);
  if (argc == 4) CheckSameAsSources(mod, argv[2], argv[3]);
  ::FreeLibrary(mod);
  std::printf("%s: %d check(s) failed\n", g_failures ? "FAILED" : "PASSED", g_failures);
  return g_failures ? 1 : 0;
}
