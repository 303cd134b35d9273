#pragma once
// A coroutine that yields a WWW resumes once the request behind it is done (finished, failed or
// cancelled by a dispose), in a delayed-call pass of a later frame; stopping the behaviour's
// coroutines, or destroying it, drops the wait. Part of InstallScriptPlayerServices.
void InstallCoroutineDownloadWaits();
