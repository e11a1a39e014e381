/*
 * Keeps the view's undo steps as a deque of patches, with m_index counting how many are applied.
 * undo() swaps in the patch just before the index and redo() the one at it, so each swap leaves
 * that patch holding the reverse change. m_storedAt remembers the index that matches what is
 * stored, and is dropped once that state is cut off.
 */
#include "diagram/drawinghistory.h"

#include "diagram/drawingsurface.h"

namespace ward::diagram {

DrawingHistory::DrawingHistory(DrawingSurface& surface) : m_surface(surface) {}

void DrawingHistory::restart(Kind kind) {
    m_surface.takeStep();
    m_steps.clear();
    m_index = 0;
    m_storedAt = 0;
    m_firstKind = kind;
}

bool DrawingHistory::record(Kind kind) {
    std::optional<ImagePatch> before = m_surface.takeStep();
    if (!before) return false;
    // A new step discards every redo step, and a stored mark beyond the index can no longer be
    // reached.
    m_steps.erase(m_steps.begin() + static_cast<std::ptrdiff_t>(m_index), m_steps.end());
    if (m_storedAt && *m_storedAt > m_index) m_storedAt.reset();
    m_steps.push_back({kind, std::move(*before)});
    ++m_index;
    // Past 100 steps the oldest is dropped and its kind becomes the earliest state. A mark at 0
    // pointed at the dropped state and is cleared; any other mark shifts down one.
    if (m_steps.size() > kStepLimit) {
        m_firstKind = m_steps.front().kind;
        m_steps.pop_front();
        --m_index;
        if (m_storedAt == 0u) m_storedAt.reset();
        else if (m_storedAt) --*m_storedAt;
    }
    return true;
}

// A stroke still being drawn becomes a step of its own first, so undo never splits one.
bool DrawingHistory::undo() {
    record(Kind::Drawing);
    if (m_index == 0) return false;
    --m_index;
    m_surface.swapPatch(m_steps[m_index].patch);
    return true;
}

bool DrawingHistory::redo() {
    record(Kind::Drawing);
    if (m_index == m_steps.size()) return false;
    m_surface.swapPatch(m_steps[m_index].patch);
    ++m_index;
    return true;
}

qsizetype DrawingHistory::bytesHeld() const {
    qsizetype bytes = 0;
    for (const Step& step : m_steps) bytes += step.patch.bytesHeld();
    return bytes;
}

} // namespace ward::diagram
