// The JSON that halvane-sim prints: the settings record and clock state by their field names,
// and the hand geometry of one dial at one moment.
#include "app/clock_app.h"
#include "base/bytes.h"
#include "engine/geometry.h"
#include "settings/panel_layout.h"
#include "tools/sim/script.h"

namespace hv::sim {

namespace {

// Both overloads give the same shape, so a reader of the JSON need not know which point type a
// field has.
Json Point(const Vec2& v) { return Json{{"x", v.x}, {"y", v.y}}; }
Json Point(const PointI& p) { return Json{{"x", p.x}, {"y", p.y}}; }

// Used for the running program's hands and for those HandsJson works out, so the two outputs can
// be compared field by field. The second and month hands have a tip only.
Json HandSetJson(const HandSet& h) {
    return Json{{"hourTip", Point(h.hourTip)},     {"hourTail", Point(h.hourTail)},
                {"minuteTip", Point(h.minuteTip)}, {"minuteTail", Point(h.minuteTail)},
                {"secondTip", Point(h.secondTip)}, {"monthTip", Point(h.monthTip)}};
}

// A stored dial byte's kind by name; "other" for a byte past the last kind.
const char* FaceName(std::uint8_t stored) { return stored < kDialKindCount ? kDialKindNames[stored] : "other"; }

}  // namespace

// Gives the fields as stored, without interpreting them: face is the raw number here, while
// HandsJson adds its name.
Json SettingsJson(const SettingsRecord& r) {
    return Json{{"initialised", r.initialised}, {"reservedText", r.reservedText}, {"left", r.left},
                {"top", r.top},                 {"face", r.face},                 {"reservedByte", r.reservedByte},
                {"chime", r.chime},             {"notTopmost", r.notTopmost},     {"music", r.music},
                {"effects", r.effects},         {"animation", r.animation},       {"autoHide", r.autoHide}};
}

// Gathers the clock's state, the circle constants and the panel outline into one flat object. The
// tray record belongs to the platform, so the caller passes it in; it is only read during the
// call.
Json ClockStateJson(const ClockApp& app, std::span<const std::uint8_t> trayRecord) {
    const ClockState& s = app.state();
    const CircleConstants& c = app.circle();  // all zero before start
    Json polygon = Json::array();
    // The outline is a fixed table, so its values cannot show whether the program has started.
    // Until then each point is written as 0, 0, in step with the zero circle constants; the number
    // of points stays the same.
    for (const auto& p : kPanelOutline) polygon.push(app.started() ? Point(p) : Point(PointI{}));
    return Json{{"twipsPerPixelX", s.twipsPerPixelX},
                {"twipsPerPixelY", s.twipsPerPixelY},
                {"appPath", s.appPath},
                {"PI", c.PI},
                {"TWO_PI", c.TWO_PI},
                {"HALF_PI", c.HALF_PI},
                {"panelPolygon", polygon},
                {"dragFlag", s.dragFlag},
                {"pressPoint", Point(s.pressPoint)},
                {"lastSecond", s.lastSecond},
                {"hour", s.hour},
                {"minute", s.minute},
                {"hands", HandSetJson(s.hands)},
                {"spriteFrame", s.spriteFrame},
                {"previousTick", s.previousTick},
                {"currentTick", s.currentTick},
                {"sweepStep", s.sweepStep},
                {"transitionStep", s.transitionStep},
                {"settingsOpen", s.settingsOpen},
                {"dialChangePending", s.dialChangePending},
                {"panelDrag", s.panelDrag},
                {"aboutShown", s.aboutShown},
                {"autoHideCounter", s.autoHideCounter},
                {"lastMusicSecond", s.lastMusicSecond},
                {"trayIcon", HexEncode(trayRecord)}};
}

// Depends on its arguments alone, so it can be called with no program running. Year and day appear
// only in the time text; the hands follow from month, hour, minute, second and face.
Json HandsJson(std::uint8_t face, const CivilTime& t) {
    // The same steps the clock tick takes: an angle or a sweep, and a sweeping hand ends at
    // the sweep's end angle.
    const CircleConstants c = MakeCircleConstants();
    const DialKind kind = DialKindOf(face);
    const double end = SweepEndAngle(c);
    const HandAngle hour = HourAngle(c, kind, t.hour, t.minute, t.second);
    const HandAngle minute = MinuteAngle(c, kind, t.minute, t.second);
    const HandAngle second = SecondAngle(c, kind, t.second);
    const double month = MonthAngle(c, t.month);
    // An empty HandAngle means the hand is sweeping and has no fixed angle, so the word stands in
    // its place; SweepEndAngle in the same object says where that sweep stops.
    auto angle = [](const HandAngle& a) { return a ? Json(*a) : Json("sweep"); };
    const HandSet h = HandsAt(c, kind, t.hour, t.minute, t.second, t.month);
    // With a four-digit year the text is 19 characters plus the terminator. Fields are padded with
    // zeros, so five past nine reads 09:05:00.
    char when[32];
    std::snprintf(when, sizeof when, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return Json{{"face", face},
                {"FaceKind", FaceName(face)},
                {"time", when},
                {"HourAngle", angle(hour)},
                {"MinuteAngle", angle(minute)},
                {"SecondAngle", angle(second)},
                {"MonthAngle", month},
                {"SweepEndAngle", end},
                {"HandSet", HandSetJson(h)}};
}

}  // namespace hv::sim
