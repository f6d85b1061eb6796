#!/usr/bin/env bash
# Checks that the users' guides, docs/user-readme.txt (README.txt of the
# package) and docs/user-readme-ja.txt (README-ja.txt), say the same where a
# script can tell, each against the place the fact is kept:
#   - the version: the newest entry of both histories is the version of
#     res/Kelvaris.rc, read as CMakeLists.txt reads it, and both titles take
#     it from package.sh (@VERSION@), as the newest entry takes its date
#     (@DATE@, the package's time);
#   - the author: the company name of res/Kelvaris.rc's version block, as
#     the exe's properties show it; and the download page, @SITE@, which
#     package.sh fills in, on its own line of that block;
#   - the menu texts and the paused tooltip, as src/Constants.h has them;
#   - the file names: exactly the package's (scripts/package.sh --files);
#   - the Windows versions: those of the manifest's supportedOS entries;
#   - the versions with one scale for all monitors: those of the manifest
#     before 8.1, the first with a scale per monitor, in both guides and in
#     README.md;
#   - Windows 11, which shares Windows 10's entry: one sentence in each that
#     says it is expected to work, not yet checked, and names KelvarisCheck;
#   - the licence: the name and the copyright line of LICENSE;
#   - the longest wait for a program that does not answer: one figure in both
#     guides and in README.md;
#   - KelvarisCheck's case ids, verdict words, summary line and exit codes:
#     those of README.md's tables in both guides, the exit codes and words as
#     check/Report.h and check/Report.cpp have them;
#   - as many sections in one as in the other.
# And that the Japanese file is UTF-8 with a byte-order mark and CRLF line
# ends (the form Notepad before Windows 10 needs), the English one plain
# UTF-8 with LF ends (package.sh converts it), and that no line of either is
# wider than 80 columns (a CJK character takes two), so that Notepad with a
# fixed font shows them as wrapped. Sentences are compared as one text,
# whatever their line breaks. Names every disagreement.
#
#   scripts/guides-check.sh
set -euo pipefail
cd "$(dirname "$0")/.."

files=$(bash scripts/package.sh --files)
python3 - "$files" <<'PY'
import glob, re, sys, unicodedata

package_files = sys.argv[1].split()
en_path, ja_path = "docs/user-readme.txt", "docs/user-readme-ja.txt"
failures = []


def check(ok, what):
    print(f"guides: {'ok' if ok else 'DIFFERENT'}: {what}", file=sys.stdout if ok else sys.stderr, flush=True)
    if not ok:
        failures.append(what)


def read(path):
    with open(path, "rb") as f:
        return f.read()


# ---- Form ---------------------------------------------------------------
ja_bytes, en_bytes = read(ja_path), read(en_path)
try:
    ja_bytes.decode("utf-8")
    ja_utf8 = True
except UnicodeDecodeError as e:
    ja_utf8 = False
    print(f"guides: {ja_path}: {e}", file=sys.stderr)
check(ja_utf8, f"{ja_path} is valid UTF-8")
check(ja_bytes.startswith(b"\xef\xbb\xbf"), f"{ja_path} begins with a byte-order mark")
bare = len(re.findall(rb"\r(?!\n)|(?<!\r)\n", ja_bytes))
check(bare == 0 and ja_bytes.endswith(b"\r\n"),
      f"{ja_path} ends every line with CRLF ({bare} bare CR or LF)")
check(not en_bytes.startswith(b"\xef\xbb\xbf") and b"\r" not in en_bytes,
      f"{en_path} has no byte-order mark and no CR (package.sh adds them)")

en = en_bytes.decode("utf-8")
ja = ja_bytes.decode("utf-8", "replace").lstrip("\ufeff").replace("\r\n", "\n")
guides = {en_path: en, ja_path: ja}


def flatten(t):
    # Wrapped lines read as one text: a line break between two Japanese
    # characters is no space, any other run of white space is one.
    t = re.sub(r"(?<=[^\x00-\x7f])[ \t]*\n[ \t]*(?=[^\x00-\x7f])", "", t)
    return re.sub(r"\s+", " ", t)


flat = {p: flatten(t) for p, t in guides.items()}

# ---- Width --------------------------------------------------------------
# Wide and fullwidth characters take two columns, and so do the ambiguous
# ones (■, ・, …), as a Japanese fixed font draws them.
def columns(line):
    return sum(2 if unicodedata.east_asian_width(c) in "WFA" else 1 for c in line)


for p, t in guides.items():
    wide = [(n, columns(l)) for n, l in enumerate(t.split("\n"), 1) if columns(l) > 80]
    check(not wide, f"{p}: every line is at most 80 columns wide (line, columns: {wide})")
readme = flatten(open("README.md", encoding="utf-8").read())

# ---- Version ------------------------------------------------------------
rc = open("res/Kelvaris.rc", encoding="utf-8").read()
m = re.search(r"^FILEVERSION ([0-9]+), *([0-9]+), *([0-9]+), *([0-9]+)", rc, re.M)
version = ".".join(m.groups()) if m else "(none in res/Kelvaris.rc)"
histories = {}
for p, t in guides.items():
    check(t.split("\n", 1)[0].find("@VERSION@") >= 0, f"{p}: the title carries @VERSION@")
    histories[p] = re.findall(r"^([0-9]+\.[0-9]+\.[0-9]+\.[0-9]+)\s", t, re.M)
    check(histories[p][:1] == [version],
          f"{p}: the newest history entry is {version} (has {histories[p][:1]})")
check(histories[en_path] == histories[ja_path],
      f"both histories list the same versions ({histories[en_path]} / {histories[ja_path]})")
for p, t in guides.items():
    placeholders = set(re.findall(r"@[A-Z_]+@", t))
    check(placeholders <= {"@VERSION@", "@DATE@", "@SITE@"},
          f"{p}: no placeholder that package.sh leaves in ({sorted(placeholders)})")
    dated = re.findall(r"^[0-9]+\.[0-9]+\.[0-9]+\.[0-9]+\s+@DATE@\s", t, re.M)
    check(t.count("@DATE@") == 1 and len(dated) == 1 and histories[p][:1] and
          dated[0].startswith(histories[p][0]),
          f"{p}: the newest history entry, and no other line, carries @DATE@")

# ---- Author and download page ---------------------------------------------
company = re.search(r'VALUE "CompanyName", "([^"]*)"', rc)
company = company.group(1) if company else "(none in res/Kelvaris.rc)"
author_lines = {en_path: (r"^  Author +(.+)$", r"^  Download page +(.+)$"),
                ja_path: (r"^  作者 +(.+)$", r"^  配布ページ +(.+)$")}
for p, t in guides.items():
    author, site = (re.findall(pattern, t, re.M) for pattern in author_lines[p])
    check(author == [company], f"{p}: the author is the exe's company name {company!r} ({author})")
    check(site == ["@SITE@"] and t.count("@SITE@") == 1,
          f"{p}: the download page is @SITE@, on its own line, once ({site})")
package_sh = open("scripts/package.sh", encoding="utf-8").read()
check("@SITE@" in package_sh, "scripts/package.sh fills in @SITE@")

# ---- Menu texts ---------------------------------------------------------
constants = open("src/Constants.h", encoding="utf-8").read()


def text(name):
    m = re.search(rf'\b{name} = u"((?:[^"\\]|\\.)*)"', constants)
    if not m:
        check(False, f"src/Constants.h defines {name}")
        return "(missing)"
    return m.group(1).encode("ascii").decode("unicode_escape")


menu = [text("kStopCaption"), text("kCloseCaption"), text("kTitle") + text("kPausedSuffix")]
for p, t in flat.items():
    missing = [s for s in menu if s not in t]
    check(not missing, f"{p} names the menu texts and the tooltip {menu} (lacks {missing})")

# ---- File names ---------------------------------------------------------
for p, t in guides.items():
    named = set(re.findall(r"(?<![\w.%\\-])[\w-]+(?:\.[\w-]+)*\.(?:exe|txt)\b|\bSHA256SUMS\b", t, re.A))
    check(named == set(package_files),
          f"{p} names the package's files and no other "
          f"(lacks {sorted(set(package_files) - named)}, extra {sorted(named - set(package_files))})")

# ---- Windows versions ---------------------------------------------------
known = {
    "e2011457-1546-43c5-a5fe-008deee3d3f0": "Vista",
    "35138b9a-5d96-4fbd-8e2d-a2440225f93a": "7",
    "4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38": "8",
    "1f676c76-80e1-4239-95bb-83d0f6d0da78": "8.1",
    "8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a": "10",
}
manifest = open("res/Kelvaris.manifest", encoding="utf-8").read()
ids = re.findall(r'<supportedOS Id="\{([0-9a-fA-F-]+)\}"', manifest)
supported = [known.get(i.lower(), f"unknown {i}") for i in ids]
for p, t in guides.items():
    line = next((l for l in t.split("\n") if "Windows Vista" in l), "")
    named = re.findall(r"(?<![\d.])(Vista|XP|7|8\.1|8|10|11)(?![\d.])", line)
    check(named == supported, f"{p} names Windows {supported} (its line has {named})")

# ---- One scale for all monitors -----------------------------------------
# Windows 8.1 brought a scale per monitor; the systems before it have one.
one_scale = supported[:supported.index("8.1")] if "8.1" in supported else supported
os_version = r"(?:Vista|XP|[0-9]+(?:\.[0-9]+)?)"
scale_docs = {
    en_path: (flat[en_path], rf"\b({os_version}(?:(?:, | and ){os_version})*),? which have one scale for all monitors", r", | and "),
    "README.md": (readme, rf"\b({os_version}(?:(?:, | and ){os_version})*),? which have one scale for all monitors", r", | and "),
    ja_path: (flat[ja_path], rf"拡大縮小の設定がすべてのモニターで共通の ({os_version}(?:、{os_version})*) では", r"、"),
}
for p, (t, pattern, separator) in scale_docs.items():
    lists = [re.split(separator, m) for m in re.findall(pattern, t)]
    check(lists == [one_scale],
          f"{p} names Windows {one_scale} as having one scale for all monitors, once (has {lists})")

# ---- Windows 11 ---------------------------------------------------------
# Not a manifest entry of its own: expected to work, not yet checked, and the
# check is the way to find out.
windows11 = {
    en_path: "Windows 11: expected to work, not yet checked; run KelvarisCheck to find out.",
    ja_path: "Windows 11 でも動く見込みですが、まだ確認していません（KelvarisCheck で確認できます）",
}
for p, t in flat.items():
    said = t.count(windows11[p])
    check(said == 1, f"{p} states once: {windows11[p]!r} (states it {said} times)")

# ---- Licence ------------------------------------------------------------
licence = open("LICENSE", encoding="utf-8").read().split("\n")
name = licence[0].removesuffix(" License")
copyright = next((l for l in licence if l.startswith("Copyright")), "(no line in LICENSE)")
for p, t in guides.items():
    check(re.search(rf"\b{re.escape(name)} (licence|ライセンス)", t) is not None and copyright in t,
          f"{p} names the {name} licence and carries '{copyright}'")

# ---- A program that does not answer ------------------------------------
# Kelvaris waits for no program: a maximized window is asked with a callback
# and moved at the answer, with no limit. The documents say so and name no
# wait; the code asks no question that waits.
readme = flatten(open("README.md", encoding="utf-8").read())
texts = {en_path: flat[en_path], "README.md": readme, ja_path: flat[ja_path]}
for p, t in texts.items():
    waits = re.findall(r"at most [0-9.]+ seconds|最大 ?[0-9.]+ ?秒", t)
    check(not waits, f"{p} names no wait for a program ({waits})")
    said = "応答を再開したとき" if p == ja_path else "answers again"
    check(said in t, f"{p} says the window moves when its program {said}")
code = "".join(open(f, encoding="utf-8").read() for f in glob.glob("src/*.cpp"))
check("SendMessageCallbackW(" in code and "SendMessageTimeoutW(" not in code,
      "the program asks a maximized window's program without waiting for the answer")

# ---- The test command's time ---------------------------------------------
# README.md gives it in both languages; whoever measures it anew changes both.
raw_readme = open("README.md", encoding="utf-8").read()
en_time = re.search(r"The whole command took ([0-9]+) s \(([0-9]+) min\)", readme)
ja_time = re.search(r"約([0-9]+)分で終わります（[^）]*?([0-9]+)秒）", raw_readme)
check(en_time is not None and ja_time is not None
      and (en_time.group(1), en_time.group(2)) == (ja_time.group(2), ja_time.group(1)),
      "README.md gives the test command's time alike in English and Japanese "
      f"({en_time and en_time.groups()} / {ja_time and ja_time.groups()[::-1]})")

# ---- The check's results ---------------------------------------------------
# The case ids, the verdict words, the summary's form and the exit codes of
# KelvarisCheck: one table of them in README.md, the same in both guides,
# and the verdict words and exit codes as check/Report.h defines them.
readme_text = open("README.md", encoding="utf-8").read()


def table_after(text, header):
    at = text.find(header)
    rows = []
    for line in text[at:].split("\n")[2:] if at >= 0 else []:
        if not line.startswith("|"):
            break
        rows.append(line.split("|")[1].strip().strip("`"))
    return rows


results = {"README.md": (table_after(readme_text, "| Case ID | Case |"),
                         table_after(readme_text, "| Verdict | Meaning |"),
                         table_after(readme_text, "| Exit code | Meaning |"))}
for p, t in guides.items():
    results[p] = (re.findall(r"^  ([a-z][a-zA-Z0-9-]+) {2,}\S", t, re.M),
                  re.findall(r"^  ([A-Z]{4,5}) {2,}\S", t, re.M),
                  re.findall(r"^  ([0-9]) {3}\S", t, re.M))
ids, words, codes = results["README.md"]
check(len(ids) >= 20 and words == ["PASS", "FAIL", "SKIP", "RERUN"] and len(codes) == 10,
      f"README.md has the check's tables ({len(ids)} ids, verdicts {words}, exit codes {codes})")
for p in guides:
    check(results[p] == results["README.md"],
          f"{p}: the check's case ids, verdicts and exit codes as README.md's")
summary_form = "N passed, M failed, K skipped, R to run again"
for p, t in {**flat, "README.md": readme}.items():
    check(summary_form in t, f"{p} gives the summary line's form '{summary_form}'")
report_h = open("check/Report.h", encoding="utf-8").read()
defined = [int(v) for v in re.findall(r"constexpr int kExit\w+ = ([0-9]+);", report_h)]
check([str(c) for c in defined] == codes, f"the exit codes as check/Report.h defines them ({defined})")
report_cpp = open("check/Report.cpp", encoding="utf-8").read()
check(all(f'L"{w}"' in report_cpp for w in words), "the verdict words as check/Report.cpp writes them")

# ---- Sections -----------------------------------------------------------
en_sections = len(re.findall(r"^.+\n-+$", en, re.M))
ja_sections = len(re.findall(r"^■", ja, re.M))
check(en_sections == ja_sections, f"as many sections in each ({en_sections} / {ja_sections})")

if failures:
    print(f"guides: {len(failures)} disagreement(s)", file=sys.stderr)
    sys.exit(1)
PY
