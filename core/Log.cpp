/*
 * Formats a printf-style message, cuts it to fit after the fixed prefix, and writes it to the Ogre
 * log at the critical level; with no LogManager yet the line is dropped.
 */
#include "core/Log.h"

#include <OgreLogManager.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

void LogMessage(const char* format, ...)
{
    char message[4096];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof message, format, args);
    va_end(args);

    // The whole line stays below 4096 characters: the message is cut to fit.
    static const char kPrefix[] = "### KORVANE : ";
    char line[4096];
    memcpy(line, kPrefix, sizeof kPrefix - 1);
    size_t room = sizeof line - (sizeof kPrefix - 1);
    size_t length = strnlen(message, room - 1);
    memcpy(line + sizeof kPrefix - 1, message, length);
    line[sizeof kPrefix - 1 + length] = '\0';
    if (Ogre::LogManager* logs = Ogre::LogManager::getSingletonPtr())
        logs->logMessage(line, Ogre::LML_CRITICAL);
}
