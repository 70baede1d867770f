#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

// Measured FFT plans kept between processes: FFTW's "wisdom", one file per precision in the
// user's cache folder. A process that finds the plans it needs there makes them at once, and
// makes exactly the plans the measuring process made, so both render the same bits.
//
// A file is a header line naming our format, the FFTW build, the precision and the processor,
// then FFTW's wisdom text. It is read up to a size cap, and only a regular file of plain text
// under the right header reaches FFTW's importer, which checks the rest; anything else counts
// as no wisdom, and the next save replaces it. A save writes a temporary file in the same folder
// and renames it over the old one, so a reader sees either file whole, never a mix. Neither
// follows a link put in the file's place: the reader refuses it, the save replaces it.
namespace fft::wisdom
{
// Larger files are not ours: our plans take a few kilobytes.
constexpr size_t maxFileBytes = 256 * 1024;

// A temporary file this old belongs to no running save (a save takes milliseconds, and one
// stalled this long gives up when its rename finds the file gone): its process died.
constexpr std::chrono::minutes leftoverAge { 10 };

// Our folder in the user's cache: $XDG_CACHE_HOME (when absolute), else ~/.cache, then
// Quellcraft/Tundrel. Empty when neither names a folder.
std::string cacheFolder();

// The header line (without its newline) for one FFTW library: `fftwVersion` is the library's
// version string, `precision` names the sample type.
std::string headerFor (const std::string& fftwVersion, const std::string& precision);

// The wisdom text of the file at `path` when its first line is `header` and the rest is sane
// text; nothing otherwise (missing, a link, not a regular file, too large, foreign or damaged).
std::optional<std::string> read (const std::string& path, const std::string& header);

// Replaces the file at `path` with the header line and `text`, whole, creating the folders that
// are missing. False when it cannot, or when the result would exceed the cap; the old file then
// stays. First removes the temporary files that earlier saves of `path` left when their process
// died: regular files named `path` + "." + six letters or digits, older than leftoverAge.
bool write (const std::string& path, const std::string& header, const std::string& text);

// After waiting its whole patience for a folder's lock in vain, a process only tries that lock,
// without waiting, for this long: its holder may be stopped or hung, and every later preparation
// would wait the whole patience again. Taking the lock ends the rest early.
constexpr std::chrono::seconds stuckLockRest { 60 };

// Holds the folder's lock file, so that processes measure and save one at a time: a process
// that waited for another reads what that one saved instead of measuring again. Waits at most
// `patience` (a process stopped while holding it must not stop us), or not at all within `rest`
// of this process giving up on the same folder's lock. Released when destroyed, or when the
// process ends. The file is opened for reading only, so that one the user may not write (left by
// another account) still locks; a folder in its place locks too. A link in its place is never
// followed: it is replaced by a file of ours. Where nothing can be opened there (a file the user
// may not read, a read-only folder without one), neither held() nor heldElsewhere() is true.
class FolderLock
{
public:
    FolderLock (const std::string& folder, std::chrono::milliseconds patience,
                std::chrono::steady_clock::duration rest = stuckLockRest);
    ~FolderLock();

    bool held() const noexcept { return descriptor >= 0; }
    // Another process held it for all the patience given.
    bool heldElsewhere() const noexcept { return busy; }

    FolderLock (const FolderLock&) = delete;
    FolderLock& operator= (const FolderLock&) = delete;

private:
    int descriptor = -1;
    bool busy = false;
};
} // namespace fft::wisdom
