// A temporary file rewritten in place for one item after another (a worker's temporary mail file), so that an
// item costs a write and no creation or deletion of a file.
#pragma once

#include "os/binary_file.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace vt {

/// The file `folder` + a number from 1 + `extension`. One thread at a time; not for concurrent use.
/// The destructor only closes it: removing it is Remove's (or the new owner's after HandOver).
class CScratchFile {
public:
    CScratchFile(std::wstring folder, std::wstring extension);
    CScratchFile(const CScratchFile&) = delete;
    CScratchFile& operator=(const CScratchFile&) = delete;

    const std::wstring& Path() const { return m_path; }

    /// Starts new contents: the file is created (or truncated) when it is not open, else written over from its
    /// start. False with the reason in errno.
    bool Begin();
    /// Appends to the contents begun. False with the reason in errno.
    bool Append(const void* data, std::size_t size);
    /// Ends the contents: what an earlier use left beyond them is cut off. False with the reason in errno.
    bool End();
    /// Closes the file, which stays whole at Path() for whoever reads it by its path; the next Begin opens it
    /// again. False when the system reports an error on closing, with the reason in errno.
    bool Close();
    /// Closes the file and gives it, under its path, to the caller, who deletes it; later contents go to the
    /// next number's file, so a file handed over is never written again.
    std::wstring HandOver();
    /// Closes and deletes the file (a partly written one, or at the end); true when it is gone.
    bool Remove();
    /// Names the file by `number` from now on: a file there is renamed (an open one stays open), replacing a
    /// file of that name; when it cannot be, it is deleted and the next Begin makes a new one.
    void Renumber(std::uint64_t number);

private:
    const std::wstring m_folder;
    const std::wstring m_extension;
    std::uint64_t m_number = 1;
    std::wstring m_path;
    CBinaryFile m_file;
    std::uint64_t m_length = 0;   ///< the open file's length
    std::uint64_t m_written = 0;  ///< bytes of the contents begun
    bool m_made = false;          ///< a file of this object's is at m_path
};

}  // namespace vt
