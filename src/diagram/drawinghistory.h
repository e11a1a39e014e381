#pragma once

#include "diagram/imagepatch.h"

#include <deque>
#include <optional>

namespace ward::diagram {

class DrawingSurface;

// The undo and redo steps of one view. Each step keeps only the pixels its stroke, line, text or
// Clear covered; undo and redo swap them with the surface. The history also knows which step shows
// the picture as stored, so a view drawn and undone back to it counts as unchanged again.
class DrawingHistory {
public:
    static constexpr int kStepLimit = 100;

    enum class Kind {
        Drawing, // a picture that is to be stored
        Cleared  // the bare outline: the stored picture is to be deleted
    };

    explicit DrawingHistory(DrawingSurface& surface);

    // Starts again on the picture the surface now shows, which is what is stored (`kind` Drawing)
    // or, when nothing is stored, the outline (Cleared).
    void restart(Kind kind);

    // Ends the surface's open step, if it drew anything. A Clear is a step even when the view
    // showed the bare outline already: it still deletes a stored picture. True when a step was added.
    bool record(Kind kind);

    bool undo();
    bool redo();

    // The surface now shows what is stored.
    void markStored() { m_storedAt = m_index; }
    bool showsStored() const { return m_storedAt == m_index; }
    // What the surface shows now: a drawing, or the bare outline after a Clear.
    Kind shown() const { return m_index == 0 ? m_firstKind : m_steps[m_index - 1].kind; }

    qsizetype bytesHeld() const;

private:
    struct Step {
        Kind kind;
        ImagePatch patch; // the pixels on the other side of the step
    };

    DrawingSurface& m_surface;
    std::deque<Step> m_steps;
    std::size_t m_index = 0;                // steps applied
    std::optional<std::size_t> m_storedAt = 0; // none: what is stored can no longer be reached
    Kind m_firstKind = Kind::Cleared;       // what the earliest reachable state shows
};

} // namespace ward::diagram
