#pragma once

#include <QString>
#include <xcb/xcb.h>

#include <chrono>
#include <vector>

namespace ward::bench {

// Watches an X display as the nurse sees it: top-level windows being mapped and every change of
// the screen's pixels (the DAMAGE extension on the root window), and presses keys as the keyboard
// does (the XTEST extension), so that a figure runs from the key to the last pixel of the answer.
class ScreenWatcher {
public:
    using Clock = std::chrono::steady_clock;

    ScreenWatcher();
    ~ScreenWatcher();
    ScreenWatcher(const ScreenWatcher&) = delete;
    ScreenWatcher& operator=(const ScreenWatcher&) = delete;

    // Waits until a window whose title starts with `title` is mapped; returns its id.
    xcb_window_t waitForMapped(const QString& title);

    // Presses and releases `keys`, e.g. "Return" or "alt+n", on whatever window has the focus;
    // returns the moment the key went to the server.
    Clock::time_point pressKeys(const QString& keys);

    // Clicks the left button at `x`, `y` of `window`; returns the moment the click went to the
    // server. The pointer goes back to its corner afterwards.
    Clock::time_point click(xcb_window_t window, int x, int y);

    // Waits until a window whose title starts with `title` is mapped and then until its area has
    // not changed for a settle interval; returns the milliseconds from `since` (the key or click)
    // to the last change of that area, not to the end of the settle interval.
    double settledWindow(Clock::time_point since, const QString& title, xcb_window_t* shown = nullptr);

    // Waits until the area of `window`, already on the screen, has not changed for a settle
    // interval; returns the milliseconds from `since` to its last change.
    double settledArea(Clock::time_point since, xcb_window_t window);

    // Lets pending drawing finish: returns once the whole screen has not changed for a settle
    // interval.
    void waitUntilQuiet();

private:
    struct Area {
        int x = 0, y = 0, width = 0, height = 0;
        bool meets(const Area& other) const;
    };
    struct Change {
        Clock::time_point when;
        Area area;
    };

    // Reads what the server has sent, waiting up to `waitMs` for the first event.
    void readEvents(int waitMs);
    // Takes the events already read or readable without waiting; false when there were none.
    bool takeEvents();
    Area areaOf(xcb_window_t window);
    // Waits until `area` (or the whole screen when null) has not changed for the settle interval
    // after `since`; returns the last change within it, or `since` when nothing changed.
    Clock::time_point settle(const Area* area, Clock::time_point since);
    // The milliseconds from `since` to the last change of `area`; throws when it did not change.
    double untilSettled(const Area& area, Clock::time_point since);
    void startInput();
    void pointerToCorner();
    uint8_t keycodeOf(uint32_t keysym);
    QString titleOf(xcb_window_t window);

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
    uint8_t m_damageEvent = 0;
    uint32_t m_damage = 0;
    std::vector<Change> m_changes;
    std::vector<xcb_window_t> m_mapped;
};

} // namespace ward::bench
