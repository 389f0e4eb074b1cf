/*
 * Checks that a new thread starts with ERROR_SUCCESS and that its own error never reaches the
 * thread that started it.
 */
#include <gtest/gtest.h>

#include <thread>

#include "zrwin.h"

TEST(LastError, IsPerThread) {
    SetLastError(ERROR_ACCESS_DENIED);
    DWORD seenInOther = 1234;
    std::thread([&] {
        seenInOther = GetLastError();
        SetLastError(ERROR_FILE_NOT_FOUND);
    }).join();
    EXPECT_EQ(seenInOther, ERROR_SUCCESS);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
}
