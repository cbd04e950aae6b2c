/*
 * Defines the writable call table, filled by constant initialisation before any code runs.
 */
#include "platform/safe_files/file_calls.h"

FileSystemCalls FileCalls = SystemFileCalls;
