#pragma once
// Screen shots that scripts ask for. The request is stored until the host's next present,
// which captures the frame's back buffer (with a super-size factor of 2 or more, the
// on-screen cameras render factor x factor more times with sub-pixel offsets and the tiles
// are interleaved into one larger image) and hands the pixels to one writer thread, which
// stores them as an RGB PNG file so that the frame never waits for the encoder. The writer
// keeps a plain capture's buffer for the next one.
#include <string>

// Stores the request (replacing one not yet taken). The path must be absolute: anything else
// logs "Failed to capture screen shot" and stores nothing. The factor is clamped to 0..16.
void RequestScreenshot(const std::string& path, int superSize);
// A path is pending. The host asks once a present; the call also wakes the writer for a file
// the last capture handed over (the capture itself makes no system call to wake it).
bool IsScreenshotRequested();
// Captures the pending request with the frame's back buffer bound and clears it. A read the
// device refuses, or pixels that cannot be allocated, log "Failed to capture screen shot" and
// write nothing; the writer thread logs "Failed to store screen shot" when the file cannot be
// encoded or written.
void CaptureRequestedScreenshot();
// Waits until the writer has finished its job (done before each new job), waking it first.
void WaitForScreenshotWriter();
// Engine clean-up: waits for the writer, ends its thread and frees the buffer it kept.
void ShutdownScreenshotWriter();

// Test hooks. While held, the writer waits before it writes; a capture that finds the writer
// still busy calls the waiting hook (on the main thread) before it waits. The nth pixel
// allocation from now on fails (0: none; a capture allocates its image, then, with a
// super-size factor, one tile).
void HoldScreenshotWriterForTests(bool hold);
void SetScreenshotWriterWaitHookForTests(void (*hook)());
void FailScreenshotAllocationForTests(int nth);
