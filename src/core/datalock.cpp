/*
 * Counts nested holds: the first Acquire locks the file and the last Hold's release unlocks it.
 */
#include "core/datalock.h"

namespace velmora {

DataLock::DataLock(const AppDir& dir)
    : m_file(std::make_unique<FileLock>(dir.Resolve(kLockFile))) {}

DataLock::Hold DataLock::Acquire() {
    if (m_depth++ == 0) m_file->Lock();
    return Hold(this);
}

void DataLock::Release() {
    if (--m_depth == 0) m_file->Unlock();
}

}  // namespace velmora
