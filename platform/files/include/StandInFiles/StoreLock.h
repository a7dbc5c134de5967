#pragma once

#include "StandInFiles/StoreFolder.h"

#include <chrono>
#include <optional>
#include <string>

namespace standin {

// An advisory lock that the processes sharing a stand-in's store take around what must be one step
// as the others see it: Windows gives its clipboard to one process at a time, and a macOS pasteboard's
// clear and the item put on it after are one store. The lock lives in a file beside the store,
// "STORE.lock", made when missing and never removed (removing it would let two processes lock two
// files of one name), nor ever written; everything is done relative to the store's folder, held. Made,
// whatever the umask, readable by every user and writable by its owner, by others where they may
// write the folder, and by its group where that is the folder's group (as a set-group-ID folder gives
// it) and may write the folder, or where others may write the folder (a group never has less right
// than every user); never wider, from the moment it is made. It is opened for writing where the
// process may, else for reading, so that whoever may write the store (another user of a shared root)
// may take its lock. An NFS client locks only files opened for writing: there a lock file this
// process may only read cannot be used. An empty one that this process's user owns and made
// otherwise (its owner may not write it, as an earlier version made them for every user to read
// alone, or its group may write it less than others, as the last version made them in a folder every
// user writes) is given the mode above, however this process opened it (the root user opens it for
// writing anyway), and opened again for writing where it was opened for reading; every other lock
// file keeps its mode, as someone may have set it by hand, and so does one that holds anything: no
// version writes a lock file, and another user who may write the folder it lay in and the store's
// may have moved any file of this user's to the lock file's name. A lock file with more than one name is never used nor
// given a mode: another user may have linked any file of this user's there. Nor is one whose name
// leads to another file by the time it is looked at (a link made for the open and removed again): a
// file is locked and given a mode only where it is, at that moment, the lock file's one name, counted
// on its descriptor and on its name. Released when the object is destroyed, and by the system when
// the process ends.
class StoreLock {
public:
    // The longest a process waits for another to let the lock go.
    static constexpr std::chrono::seconds kLongestWait{5};

    // Takes the lock of the store named `store` in the folder, waiting at most `wait` while another
    // process (or another holder in this one) has it; none when the wait runs out (`unusable` left
    // empty). None at once, `unusable` saying why ("lock file FILE cannot be used: REASON"), where
    // the lock file's place holds anything but a plain file (a folder, a pipe, a symbolic link, even
    // one to a lock file), a file with other names, a file this process may not open, or one it may
    // open for reading only where the file system locks only files opened for writing: a store taken
    // without its lock could be changed by two processes at once. The lock holds nothing and is given
    // at once where no lock file can be made (a folder that is not held, is closed to writing, or lies
    // on a file system mounted read-only), where the file system keeps no locks, and where it locks
    // only files opened for writing and is mounted read-only: nothing can be stored there either, and
    // readers still never find a store half written. A lock file that is there on a read-only mount is
    // otherwise locked as anywhere: taken, waited for, or refused where it cannot be used.
    static std::optional<StoreLock> Take(const StoreFolder& folder, const std::string& store, std::string& unusable,
                                         std::chrono::milliseconds wait = kLongestWait);

    // Why the lock file of the store cannot be used, as Take says it, without holding the lock (a file
    // opened for reading only is asked for it once, and lets it go at once); empty where Take would
    // take or wait for it, or give it at once.
    static std::string Unusable(const StoreFolder& folder, const std::string& store);

    StoreLock(StoreLock&& other) noexcept;
    StoreLock& operator=(StoreLock&& other) noexcept;
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;
    ~StoreLock();

private:
    explicit StoreLock(int file) : mFile(file) {}

    int mFile = -1; // the lock file, locked; -1: nothing held
};

} // namespace standin
