#pragma once
// The speed of a picture played by a handle of its own beside the sound of another.

namespace mci {

/// Keeps a second handle's picture in step with the sound: the two run on clocks of their own (the
/// sound on the audio device's), and the picture is played a little faster or slower when it has
/// drifted a frame from where it stood against the sound once in step.
class PictureStep {
public:
    /// In step from now: where the picture stands against the sound is measured afresh.
    void restart() { m_frames = 0; }
    /// A frame of the picture shows leadMs ahead of the sound (behind: less than 0): the speed the
    /// picture is to play at from now.
    double frame(double leadMs);
    /// The speed the picture plays at.
    double speed() const { return m_speed; }
    /// The picture plays at speed from now.
    void setSpeed(double speed) { m_speed = speed; }

private:
    int m_frames = 0;     // frames seen since in step
    double m_lead = 0;    // how far the picture is ahead of the sound, smoothed, ms
    double m_base = 0;    // that, once in step
    double m_speed = 1.0;
};

} // namespace mci
