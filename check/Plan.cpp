#include "Plan.h"

#include <algorithm>

#include "Report.h"

namespace check {

namespace {

std::int64_t Overlap(const Rect& a, const Rect& b) {
  std::int64_t w = std::int64_t(std::min(a.right, b.right)) - std::max(a.left, b.left);
  std::int64_t h = std::int64_t(std::min(a.bottom, b.bottom)) - std::max(a.top, b.top);
  return w > 0 && h > 0 ? w * h : 0;
}

// A window's place in thousandths of a work area: left, top, width, height.
struct Fractions {
  int left, top, width, height;
};

std::wstring Number(int index) {
  return std::to_wstring(index + 1);
}
std::wstring Arrow(int from, int to) {
  return L", monitor " + Number(from) + L" -> " + Number(to);
}

CaseSpec Base(const std::vector<Monitor>& m, Kind kind, std::wstring id, std::wstring name,
              int from, int to, Bounds bounds) {
  CaseSpec c;
  c.kind = kind;
  c.id = std::move(id);
  c.name = std::move(name);
  c.from = from;
  c.cursorOn = to;
  c.cursor = CursorPoint(m, to);
  c.bounds = bounds;
  c.expected = bounds;
  if (!Mappable(m[from].work) || !Mappable(m[to].work))
    c.skip = L"a work area of zero width or height";
  return c;
}

// A case that must move: at the first of `tries`, then of a grid over the
// work area (offset by `shift` thousandths), whose mapped bounds land on
// the cursor's monitor and lie mostly on it. The last tries are small
// windows near the work area's top-left corner. Where their screen x (y) is
// below half the work area's width (height), as on the main display, they
// keep their scaled distance from the destination's left (top) edge; on a
// monitor right of (below) that they are placed from the far edge less
// their old size. Where none lands, the case is skipped: a window planned
// to move that is left where it is would show nothing.
CaseSpec Moving(const std::vector<Monitor>& m, Kind kind, std::wstring id, std::wstring name,
                int from, int to, std::vector<Fractions> tries, Outcome outcome = Outcome::Moves,
                int shift = 0) {
  tries.push_back({100 + shift, 80 + shift, 350, 400});
  tries.push_back({50 + shift, 50 + shift, 200, 200});
  for (int size : {300, 200})
    for (int top = 0; top + size <= 1000; top += 100)
      for (int left = 0; left + size <= 1000; left += 100)
        tries.push_back(
            {std::min(left + shift, 1000 - size), std::min(top + shift, 1000 - size), size, size});
  const bool maximized = outcome == Outcome::MovesMaximized;
  Bounds first = PlaceOn(m[from], tries[0].left, tries[0].top, tries[0].width, tries[0].height);
  CaseSpec c = Base(m, kind, std::move(id), std::move(name), from, to, first);
  c.outcome = outcome;
  if (!c.skip.empty()) return c;
  Expectation firstExpectation = ExpectOn(m, from, to, first, maximized);
  for (const Fractions& f : tries) {
    Bounds b = PlaceOn(m[from], f.left, f.top, f.width, f.height);
    Expectation e = ExpectOn(m, from, to, b, maximized);
    if (!e.why.empty() || MonitorOfRect(m, RectOf(e.place)) != to) continue;
    c.bounds = b;
    c.outcome = e.outcome;
    c.expected = e.place;
    if (!(b == first))
      c.notes.push_back(L"made at " + Show(b) + L", not at " + Show(first) + L": " +
                        (firstExpectation.why.empty()
                             ? L"its mapped place lies mostly on another monitor"
                             : firstExpectation.why));
    return c;
  }
  c.skip = L"no place on monitor " + Number(from) + L" maps onto monitor " + Number(to) +
           L" so that a move shows" +
           (firstExpectation.why.empty() ? std::wstring() : L" (" + firstExpectation.why + L")");
  return c;
}

CaseSpec Staying(const std::vector<Monitor>& m, Kind kind, std::wstring id, std::wstring name,
                 int from, int to, Bounds bounds) {
  CaseSpec c = Base(m, kind, std::move(id), std::move(name), from, to, bounds);
  c.outcome = Outcome::Stays;
  c.look = LookOf(kind);
  return c;
}

// Two ordinary windows between a pair of monitors, one each way; and where
// the second's usual place maps off the cursor's monitor, that window too,
// which must stay.
void Pair(const std::vector<Monitor>& m, int p, int q, std::vector<CaseSpec>& cases) {
  const std::wstring pq = Number(p) + L"-" + Number(q), qp = Number(q) + L"-" + Number(p);
  cases.push_back(Moving(m, Kind::Ordinary, L"move-" + pq, L"ordinary window" + Arrow(p, q), p, q,
                         {{100, 80, 400, 450}}));
  const Fractions usual{550, 300, 350, 400};
  cases.push_back(
      Moving(m, Kind::Ordinary, L"move-" + qp, L"ordinary window" + Arrow(q, p), q, p, {usual}));
  Bounds b = PlaceOn(m[q], usual.left, usual.top, usual.width, usual.height);
  Expectation e = Expect(m[q].work, m[p].work, p, b, false);
  if (!e.why.empty() && Mappable(m[q].work) && Mappable(m[p].work)) {
    CaseSpec c = Staying(
        m, Kind::Misses, L"miss-" + qp,
        L"ordinary window whose mapped place misses monitor " + Number(p) + L" stays", q, p, b);
    c.notes.push_back(e.why);
    cases.push_back(c);
  }
}

}  // namespace

Expectation ExpectOn(const std::vector<Monitor>& m, int from, int to, const Bounds& bounds,
                     bool maximized) {
  Expectation e = Expect(m[from].work, m[to].work, to, bounds, maximized);
  if (e.outcome != Outcome::MovesMaximized) return e;
  const int most = MonitorOfRect(m, RectOf(e.place));
  if (most == to) return e;
  Expectation stays;
  stays.outcome = Outcome::StaysMaximized;
  stays.place = bounds;
  stays.why = L"most of its mapped normal bounds " + Show(e.place) + L" lie " +
              (most < 0 ? std::wstring(L"on no monitor") : L"on monitor " + Number(most)) +
              L", not on monitor " + Number(to) + L", so Kelvaris leaves it maximized where it is";
  return stays;
}

Expectation Expect(const Rect& from, const Rect& to, int toIndex, const Bounds& bounds,
                   bool maximized) {
  Expectation e;
  Bounds mapped = MapBounds(from, to, bounds);
  if (Lands(mapped, to)) {
    e.outcome = maximized ? Outcome::MovesMaximized : Outcome::Moves;
    e.place = mapped;
    return e;
  }
  e.outcome = maximized ? Outcome::StaysMaximized : Outcome::Stays;
  e.place = bounds;
  e.why = L"its mapped place " + Show(mapped) + L" has no pixel on the work area of monitor " +
          Number(toIndex) + L" (" + Show(to) + L"), so Kelvaris leaves it" +
          (maximized ? L" maximized where it is" : L" where it is");
  return e;
}

Look LookOf(Kind kind) {
  Look look;
  switch (kind) {
    case Kind::Untitled:
      look.untitled = true;
      break;
    case Kind::Tiny:
      look.popup = true;  // a caption would give it a minimum size
      break;
    case Kind::Disabled:
      look.disabled = true;
      break;
    case Kind::Minimized:
      look.minimized = true;
      break;
    case Kind::ProgramManager:
      look.title = L"Program Manager";
      break;
    default:
      break;
  }
  return look;
}

std::vector<int> CursorTries(int from, int to) {
  return {to, from};
}

int SentinelFrom(int from, int to) {
  if (from != to) return from;
  return to == 0 ? 1 : 0;
}

Point CursorPoint(const std::vector<Monitor>& monitors, int index) {
  const Rect& w = monitors[index].work;
  return {w.left + Width(w) / 2, w.top + Height(w) / 2};
}

std::vector<Point> CursorCandidates(const Monitor& m) {
  constexpr int kGrid = 16;
  const Rect& w = m.work;
  const Point middle{w.left + Width(w) / 2, w.top + Height(w) / 2};
  std::vector<Point> grid;
  for (int j = 0; j < kGrid; ++j)
    for (int i = 0; i < kGrid; ++i)
      grid.push_back(
          {w.left + static_cast<std::int32_t>((2 * i + 1) * std::int64_t(Width(w)) / (2 * kGrid)),
           w.top + static_cast<std::int32_t>((2 * j + 1) * std::int64_t(Height(w)) / (2 * kGrid))});
  auto distance = [&](const Point& p) {
    const std::int64_t dx = p.x - middle.x, dy = p.y - middle.y;
    return dx * dx + dy * dy;
  };
  std::stable_sort(grid.begin(), grid.end(),
                   [&](const Point& a, const Point& b) { return distance(a) < distance(b); });
  std::vector<Point> points = {middle};
  for (const Point& p : grid)
    if (!(p == middle)) points.push_back(p);
  return points;
}

int MonitorOfPoint(const std::vector<Monitor>& monitors, Point p) {
  for (size_t i = 0; i < monitors.size(); ++i) {
    const Rect& a = monitors[i].area;
    if (p.x >= a.left && p.x < a.right && p.y >= a.top && p.y < a.bottom) return int(i);
  }
  return -1;
}

int MonitorOfRect(const std::vector<Monitor>& monitors, const Rect& r) {
  int best = -1;
  std::int64_t most = 0;
  for (size_t i = 0; i < monitors.size(); ++i) {
    std::int64_t o = Overlap(monitors[i].area, r);
    if (o > most) {
      most = o;
      best = int(i);
    }
  }
  return best;
}

Bounds PlaceOn(const Monitor& m, int left, int top, int width, int height) {
  const Rect& w = m.work;
  auto part = [](std::int32_t extent, int thousandths) {
    return static_cast<std::int32_t>(std::int64_t(extent) * thousandths / 1000);
  };
  return {w.left + part(Width(w), left), w.top + part(Height(w), top), part(Width(w), width),
          part(Height(w), height)};
}

CaseSpec Sentinel(const std::vector<Monitor>& monitors, int from, int cursorOn, int n) {
  int step = (n % 8) * 20;  // thousandths
  return Moving(monitors, Kind::Ordinary, L"sentinel-" + std::to_wstring(n),
                L"sentinel " + std::to_wstring(n), from, cursorOn,
                {{150 + step, 120 + step, 350, 350}}, Outcome::Moves, step / 2);
}

std::vector<CaseSpec> PlanCases(const std::vector<Monitor>& m, ButtonSize button) {
  std::vector<CaseSpec> cases;
  if (m.size() < 2) return cases;
  const int a = 0, b = 1;
  const Monitor& ma = m[a];
  const std::wstring ab = L"-" + Number(a) + L"-" + Number(b);

  Pair(m, a, b, cases);
  cases.push_back(Staying(m, Kind::OwnMonitor, L"stay-own-" + Number(a),
                          L"ordinary window, cursor on its own monitor " + Number(a), a, a,
                          PlaceOn(ma, 200, 150, 400, 400)));
  cases.push_back(Moving(m, Kind::Maximized, L"max" + ab, L"maximized window" + Arrow(a, b), a, b,
                         {{150, 100, 500, 500}}, Outcome::MovesMaximized));
  // The system places a message box itself; its bounds are known only
  // once it is shown, and so is which monitor it opened on.
  cases.push_back(Base(m, Kind::MessageBox, L"msgbox", L"message box without owner", a, b, {}));
  cases.push_back(Moving(m, Kind::ButtonDialog, L"dialog" + ab,
                         L"dialog with only buttons" + Arrow(a, b), a, b, {{300, 250, 300, 250}}));
  cases.push_back(Moving(m, Kind::ShownLater, L"later" + ab,
                         L"window shown after its creation events" + Arrow(a, b), a, b,
                         {{250, 200, 400, 350}}));
  cases.push_back(Moving(m, Kind::Climb, L"climb" + ab,
                         L"titled late, then an owned caption-less pop-up" + Arrow(a, b), a, b,
                         {{50, 50, 450, 400}}));

  const Bounds stay = PlaceOn(ma, 120, 150, 400, 350);
  cases.push_back(
      Staying(m, Kind::Untitled, L"stay-untitled", L"untitled window stays", a, b, stay));
  // A bare pop-up keeps any size; one pixel short of the button on both axes.
  Bounds tiny = PlaceOn(ma, 400, 400, 0, 0);
  tiny.width = std::max<std::int32_t>(1, button.width - 1);
  tiny.height = std::max<std::int32_t>(1, button.height - 1);
  cases.push_back(Staying(m, Kind::Tiny, L"stay-tiny", L"tiny window stays", a, b, tiny));
  cases.push_back(
      Staying(m, Kind::Disabled, L"stay-disabled", L"disabled window stays", a, b, stay));
  cases.push_back(
      Staying(m, Kind::Minimized, L"stay-minimized", L"minimized window stays", a, b, stay));
  Bounds far = stay;
  far.left = 10000 + std::max<std::int32_t>(0, ma.work.left);
  cases.push_back(Staying(m, Kind::FarOff, L"stay-faroff",
                          L"far-off window (Left beyond 9999) stays", a, b, far));
  cases.push_back(Staying(m, Kind::ProgramManager, L"stay-progman",
                          L"window titled \"Program Manager\" stays", a, b, stay));

  cases.push_back(Moving(m, Kind::Unanswering, L"unanswering" + ab,
                         L"a window is moved while another does not answer" + Arrow(a, b), a, b,
                         {{300, 100, 400, 400}}));
  cases.push_back(Staying(m, Kind::HidesBeforeAnswer, L"max-hidden",
                          L"maximized window hidden before its thread answers stays hidden", a, b,
                          PlaceOn(ma, 150, 100, 500, 500)));
  // Made with the cursor on its own monitor; the cursor moves on before it
  // stops answering.
  cases.push_back(Staying(m, Kind::Ghost, L"ghost" + ab,
                          L"a window that does not answer for 7 s stays on its monitor", a, b,
                          PlaceOn(ma, 250, 200, 400, 350)));
  // Cloaked (Windows 8 on): decided when it appears, with the cursor where it
  // is then; a recorded window cloaked and uncloaked again is not decided again.
  cases.push_back(Moving(m, Kind::Uncloaked, L"uncloak" + ab,
                         L"window shown cloaked, uncloaked with the cursor moved on" + Arrow(a, b),
                         a, b, {{250, 150, 400, 350}}));
  cases.push_back(Staying(m, Kind::Recloaked, L"recloak" + ab,
                          L"recorded window cloaked and uncloaked again stays on its monitor", a, b,
                          PlaceOn(ma, 200, 250, 400, 350)));
  cases.push_back(Staying(m, Kind::AnswersThenHangs, L"max-hangs",
                          L"maximized window whose thread answers once, then hangs", a, b,
                          PlaceOn(ma, 200, 150, 500, 500)));

  // Different scales: the first pair of monitors whose DPI differs.
  int sa = -1, sb = -1;
  for (size_t i = 0; i < m.size() && sa < 0; ++i)
    for (size_t j = 0; j < m.size(); ++j)
      if (i != j && m[i].dpi != m[j].dpi) {
        sa = int(i);
        sb = int(j);
        break;
      }
  if (sa >= 0) {
    cases.push_back(Moving(m, Kind::Scales, L"scales-" + Number(sa) + L"-" + Number(sb),
                           L"per-monitor aware window across scales" + Arrow(sa, sb), sa, sb,
                           {{200, 150, 400, 400}}));
  } else {
    CaseSpec c = Moving(m, Kind::Scales, L"scales" + ab, L"per-monitor aware window across scales",
                        a, b, {{200, 150, 400, 400}});
    c.skip = L"every monitor has one DPI (" + std::to_wstring(ma.dpi) + L")";
    cases.push_back(c);
  }

  // Maximized as it is made: its normal bounds, read at run time, are what
  // is mapped.
  cases.push_back(
      Moving(m, Kind::MadeMaximized, L"maxmade" + ab,
             L"maximized as it is made, its thread taking only sent messages for 2 s" + Arrow(a, b),
             a, b, {{150, 100, 500, 500}}, Outcome::MovesMaximized));
  if (sa >= 0) {
    cases.push_back(Moving(m, Kind::UnawareMaximized,
                           L"maxunaware-" + Number(sa) + L"-" + Number(sb),
                           L"maximized window not per-monitor aware across scales" + Arrow(sa, sb),
                           sa, sb, {{200, 150, 400, 400}}, Outcome::MovesMaximized));
  } else {
    CaseSpec c = Moving(m, Kind::UnawareMaximized, L"maxunaware" + ab,
                        L"maximized window not per-monitor aware across scales", a, b,
                        {{200, 150, 400, 400}}, Outcome::MovesMaximized);
    c.skip = L"every monitor has one DPI (" + std::to_wstring(ma.dpi) + L")";
    cases.push_back(c);
  }

  for (size_t k = 2; k < m.size(); ++k) Pair(m, int(k) - 1, int(k), cases);
  return cases;
}

bool SeenOnlyAfterTheMove(const Rect& ownWork, const Bounds& own, const Rect& awayWork,
                          int awayIndex, const Bounds& away) {
  const Expectation e = Expect(ownWork, awayWork, awayIndex, own, false);
  return e.why.empty() && e.place == away;
}

}  // namespace check
