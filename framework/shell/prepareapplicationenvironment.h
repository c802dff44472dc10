#ifndef PREPAREAPPLICATIONENVIRONMENT_H
#define PREPAREAPPLICATIONENVIRONMENT_H

// Process set-up that main runs first, before any Qt application object exists and in every
// mode: environment variables, style, high-DPI and image policies, and the logger with Qt's
// messages routed into it. Cannot fail.
void prepareApplicationEnvironment();

#endif
