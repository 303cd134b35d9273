#pragma once
// The player loop's delivery of the native-to-script message queue: each message's game object
// is found by its path from the scene roots and its scripts' method of the name is called with
// the message's value.
void DeliverScriptMessages();
