// Precompiled for every test executable: the libraries' headers and the test frameworks.
#include "Library.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#if __has_include(<QSignalSpy>)
#include <QSignalSpy>
#include <QTemporaryDir>
#endif
