#pragma once

// How an analysis window takes what its engine publishes. show(frame, draw) puts the frame's texts
// on the labels and, when draw is set, draws it.

// Start's reset: not computed, drawn at once when visible. A paused window keeps what it shows,
// labels included, as it does for every breath while paused; the next breath after the pause
// replaces it.
template <typename Engine, typename Show>
void ResetPublished(Engine& engine, bool visible, Show show)
{
    engine.Reset();
    if (engine.IsPaused())
        return;
    if (visible)
        engine.TakePending();
    show(engine.Shown(), visible);
}

// The draw timer: a newly published frame is shown once the window is visible.
template <typename Engine, typename Show>
void RefreshPublished(Engine& engine, bool visible, Show show)
{
    if (visible && engine.TakePending())
        show(engine.Shown(), true);
}
