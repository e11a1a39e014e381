/*
 * Connects to the X display, asks the DAMAGE extension for a report of every damaged rectangle of
 * the root window, and asks for map notifications of the root's children, the top-level windows.
 * It injects keys, pointer motion and clicks through XTEST. Events are drained into two lists:
 * m_changes holds timestamped rectangles wider than a cursor sliver, and m_mapped holds window
 * ids. pressKeys and click empty both lists through startInput just before the input goes out, so
 * anything recorded earlier is forgotten. settle then finds the latest change inside an area and
 * keeps reading until that area has been quiet for SettleMs; the caller gets the span from the
 * input to that change.
 */
#include "screenwatcher.h"

#include "base/error.h"

#include <QStringList>
#include <poll.h>
#include <xcb/damage.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace ward::bench {

namespace {

// Bounds both waitForMapped and settle; the messages report it as TimeoutMs / 1000, that is 30 s.
constexpr int TimeoutMs = 30000;
// The screen counts as still once nothing has changed for this long. Below half of Qt's cursor
// flash time (1 s), so that a text cursor's blink does not keep a window "changing".
constexpr int SettleMs = 300;
// A blinking text cursor repaints a sliver this narrow; nothing else a window shows does.
constexpr int CursorWidth = 3;

// Also reachable by the names "alt", "shift" and "ctrl" in keysymOf.
constexpr uint32_t AltKeysym = 0xffe9, ShiftKeysym = 0xffe1, ControlKeysym = 0xffe3;

// Every failure here is an internal error; [[noreturn]] lets keysymOf, waitForMapped and keycodeOf
// end in fail without a return value.
[[noreturn]] void fail(const QString& text) { throw Error(ErrorNumber::Internal, text); }

// xcb hands each reply to the caller to release with free; Owned ties that release to scope, and
// own() on a reply dropped at once just waits for the round trip and frees it.
template <typename Reply> using Owned = std::unique_ptr<Reply, decltype(&std::free)>;
template <typename Reply> Owned<Reply> own(Reply* reply) { return Owned<Reply>(reply, &std::free); }

double millisecondsBetween(ScreenWatcher::Clock::time_point from, ScreenWatcher::Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The table is matched case-sensitively first; otherwise one ASCII letter or digit maps to its
// lower-case code, so "N" and "n" give the same key, while "F1" or a non-ASCII letter throws.
uint32_t keysymOf(const QString& name) {
    static const std::pair<const char*, uint32_t> named[] = {
        {"Return", 0xff0d}, {"Escape", 0xff1b}, {"Tab", 0xff09}, {"BackSpace", 0xff08}, {"space", 0x20},
        {"alt", AltKeysym}, {"shift", ShiftKeysym}, {"ctrl", ControlKeysym}};
    for (const auto& [text, keysym] : named)
        if (name == QLatin1String(text)) return keysym;
    if (name.size() == 1 && name.at(0).isLetterOrNumber() && name.at(0).unicode() < 0x80)
        return name.at(0).toLower().unicode(); // Latin letters and digits are their own keysyms
    fail(QStringLiteral("No key named \"%1\"").arg(name));
}

} // namespace

// Edges are exclusive: an area at x 0, width 10 and one at x 10 only touch and do not meet, and an
// area of zero width meets nothing.
bool ScreenWatcher::Area::meets(const Area& other) const {
    return x < other.x + other.width && other.x < x + width && y < other.y + other.height && other.y < y + height;
}

ScreenWatcher::ScreenWatcher() : m_connection(xcb_connect(nullptr, nullptr)) {
    if (xcb_connection_has_error(m_connection)) fail(QStringLiteral("No X display (set DISPLAY, e.g. under Xvfb)."));
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(m_connection, &xcb_damage_id);
    const xcb_query_extension_reply_t* test = xcb_get_extension_data(m_connection, &xcb_test_id);
    if (!damage || !damage->present || !test || !test->present)
        fail(QStringLiteral("The X server lacks the DAMAGE or XTEST extension."));
    // Damage notify events arrive with the extension's first event code plus the notify offset;
    // takeEvents compares against this.
    m_damageEvent = damage->first_event + XCB_DAMAGE_NOTIFY;
    // The extension answers only clients that said which version they speak.
    own(xcb_damage_query_version_reply(m_connection, xcb_damage_query_version(m_connection, 1, 1), nullptr));
    m_damage = xcb_generate_id(m_connection);
    // With raw rectangles the server sends one notify per damaged rectangle, each carrying its own
    // area.
    xcb_damage_create(m_connection, m_damage, m_root, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    // Substructure notify on the root yields a MapNotify each time a top-level window is mapped.
    xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
    pointerToCorner();
}

// The pointer is drawn into the screen too, and changes shape over the windows (a busy pointer, a
// text cursor): in the bottom right corner it stays out of the windows measured.
void ScreenWatcher::pointerToCorner() {
    // The last pixel of the first screen, e.g. (1919, 1079) on a 1920×1080 screen; the flush sends
    // the warp now rather than with the next request.
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
    xcb_warp_pointer(m_connection, XCB_NONE, m_root, 0, 0, 0, 0, int16_t(screen->width_in_pixels - 1),
                     int16_t(screen->height_in_pixels - 1));
    xcb_flush(m_connection);
}

// The damage object is destroyed while the connection is still open.
ScreenWatcher::~ScreenWatcher() {
    xcb_damage_destroy(m_connection, m_damage);
    xcb_disconnect(m_connection);
}

void ScreenWatcher::readEvents(int waitMs) {
    // Waiting for a reply may already have queued events inside the library, which the socket
    // no longer signals: those are taken first, so that none is noted late.
    if (!takeEvents()) {
        pollfd descriptor{xcb_get_file_descriptor(m_connection), POLLIN, 0};
        // The poll result is ignored: readiness and timeout both go on to takeEvents, and waitMs 0
        // makes this a non-blocking check.
        poll(&descriptor, 1, waitMs);
        takeEvents();
    }
    // Checked after every read, so a lost display ends the run instead of waiting out a timeout.
    if (xcb_connection_has_error(m_connection)) fail(QStringLiteral("The X display closed the connection."));
}

bool ScreenWatcher::takeEvents() {
    bool took = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
        took = true;
        // Each event is stamped when it is taken, not when it was drawn, so timings are only as
        // fine as the calls to readEvents.
        const auto received = Clock::now();
        // The high bit marks events sent through SendEvent; masking it leaves the plain event
        // type.
        const uint8_t type = event->response_type & 0x7f;
        if (type == m_damageEvent) {
            const xcb_rectangle_t& area = reinterpret_cast<xcb_damage_notify_event_t*>(event)->area;
            // A rectangle three pixels wide or narrower, e.g. a 2×18 cursor repaint, is dropped;
            // one 4 pixels wide is kept.
            if (area.width > CursorWidth) m_changes.push_back({received, {area.x, area.y, area.width, area.height}});
        } else if (type == XCB_MAP_NOTIFY) {
            m_mapped.push_back(reinterpret_cast<xcb_map_notify_event_t*>(event)->window);
        }
        std::free(event);
    }
    return took;
}

// `next` keeps the scan position across reads, so each mapped window is checked once, with the
// title it has at that moment; the first match in map order wins.
xcb_window_t ScreenWatcher::waitForMapped(const QString& title) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(TimeoutMs);
    for (size_t next = 0; Clock::now() < deadline;) {
        for (; next < m_mapped.size(); ++next)
            if (titleOf(m_mapped[next]).startsWith(title)) return m_mapped[next];
        readEvents(100);
    }
    fail(QStringLiteral("The window \"%1\" did not appear within %2 s.").arg(title).arg(TimeoutMs / 1000));
}

// Pending events are drained without waiting and then discarded, so neither earlier drawing nor a
// window mapped before the input can count afterwards.
void ScreenWatcher::startInput() {
    readEvents(0);
    m_changes.clear();
    m_mapped.clear();
}

ScreenWatcher::Clock::time_point ScreenWatcher::pressKeys(const QString& keys) {
    std::vector<uint8_t> codes;
    // Every name is resolved before any key goes down, so an unknown name throws having pressed
    // nothing.
    for (const QString& name : keys.split(u'+')) codes.push_back(keycodeOf(keysymOf(name)));
    startInput();
    for (uint8_t code : codes) xcb_test_fake_input(m_connection, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    // Releases run in reverse: "alt+n" gives alt down, n down, n up, alt up.
    for (auto code = codes.rbegin(); code != codes.rend(); ++code)
        xcb_test_fake_input(m_connection, XCB_KEY_RELEASE, *code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    // Stamped before the flush, so the measured span includes sending the input.
    const auto pressed = Clock::now();
    xcb_flush(m_connection);
    return pressed;
}

ScreenWatcher::Clock::time_point ScreenWatcher::click(xcb_window_t window, int x, int y) {
    const Area area = areaOf(window);
    // The motion goes to the root window with absolute coordinates: the window's origin on the
    // root plus `x`, `y`.
    xcb_test_fake_input(m_connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_root, int16_t(area.x + x),
                        int16_t(area.y + y), 0);
    // The round trip makes the server apply the motion before the button. startInput then drops
    // whatever the motion itself redrew.
    own(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr)); // the pointer is there
    startInput();
    xcb_test_fake_input(m_connection, XCB_BUTTON_PRESS, XCB_BUTTON_INDEX_1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(m_connection, XCB_BUTTON_RELEASE, XCB_BUTTON_INDEX_1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    const auto clicked = Clock::now();
    // Its flush also sends the queued button press and release, so `clicked` again precedes the
    // sending.
    pointerToCorner();
    return clicked;
}

// The area is read once, on mapping; if the window moves or resizes later, settle still watches
// the first area.
double ScreenWatcher::settledWindow(Clock::time_point since, const QString& title, xcb_window_t* shown) {
    const xcb_window_t window = waitForMapped(title);
    if (shown) *shown = window;
    return untilSettled(areaOf(window), since);
}

double ScreenWatcher::settledArea(Clock::time_point since, xcb_window_t window) {
    return untilSettled(areaOf(window), since);
}

// For example, input at t and the last change at t+142 ms gives 142, although the call returns at
// least 300 ms after that change.
double ScreenWatcher::untilSettled(const Area& area, Clock::time_point since) {
    const auto last = settle(&area, since);
    if (last == since) fail(QStringLiteral("Nothing changed on the screen."));
    return millisecondsBetween(since, last);
}

// Only changes after this moment count, and since the whole screen is watched and nothing has to
// change, this never throws for a quiet screen.
void ScreenWatcher::waitUntilQuiet() { settle(nullptr, Clock::now()); }

// Each pass rescans all of m_changes for the latest in-area change after `since`, then waits out
// the rest of the quiet time plus 1 ms. For example, a change 120 ms ago gives readEvents(181),
// and any new change restarts the count.
ScreenWatcher::Clock::time_point ScreenWatcher::settle(const Area* area, Clock::time_point since) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(TimeoutMs);
    for (;;) {
        auto last = since;
        for (const Change& change : m_changes)
            if (change.when > last && (!area || area->meets(change.area))) last = change.when;
        const double quiet = millisecondsBetween(last, Clock::now());
        if (quiet >= SettleMs) return last;
        // The deadline runs from the call and is checked only while the area is not yet quiet.
        if (Clock::now() > deadline) fail(QStringLiteral("The screen did not stop changing within %1 s.").arg(TimeoutMs / 1000));
        readEvents(int(SettleMs - quiet) + 1);
    }
}

// The origin comes from translating the window's (0, 0) to root coordinates; either reply is null
// once the window is gone.
ScreenWatcher::Area ScreenWatcher::areaOf(xcb_window_t window) {
    const auto geometry = own(xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr));
    const auto origin = own(xcb_translate_coordinates_reply(
        m_connection, xcb_translate_coordinates(m_connection, window, m_root, 0, 0), nullptr));
    if (!geometry || !origin) fail(QStringLiteral("The window closed before it could be measured."));
    return {origin->dst_x, origin->dst_y, geometry->width, geometry->height};
}

// The whole mapping is fetched on each call, one row of keysyms_per_keycode entries per keycode,
// and the first keycode listing the keysym in any column wins.
uint8_t ScreenWatcher::keycodeOf(uint32_t keysym) {
    const xcb_setup_t* setup = xcb_get_setup(m_connection);
    const uint8_t count = setup->max_keycode - setup->min_keycode + 1;
    const auto mapping = own(xcb_get_keyboard_mapping_reply(
        m_connection, xcb_get_keyboard_mapping(m_connection, setup->min_keycode, count), nullptr));
    if (!mapping) fail(QStringLiteral("Cannot read the keyboard mapping."));
    const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(mapping.get());
    const int perKeycode = mapping->keysyms_per_keycode;
    for (int code = 0; code < count; ++code)
        if (std::find(keysyms + code * perKeycode, keysyms + (code + 1) * perKeycode, keysym) !=
            keysyms + (code + 1) * perKeycode)
            return uint8_t(setup->min_keycode + code);
    fail(QStringLiteral("No key on the keyboard gives keysym 0x%1").arg(keysym, 0, 16));
}

QString ScreenWatcher::titleOf(xcb_window_t window) {
    // Reads WM_NAME of any type, up to 1024 four-byte units, as UTF-8. A window without one gives
    // an empty title, which startsWith matches only for an empty `title`.
    const auto reply = own(xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
        nullptr));
    if (!reply) return {};
    return QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(reply.get())),
                             xcb_get_property_value_length(reply.get()));
}

} // namespace ward::bench
