/*
 * Maps numbered messages to callbacks, class by class. Initialising sorts the known messages by
 * name and writes each position back as the message's ID; registrations then fill one forwarder
 * per class, indexed by that ID. Building the tables passes base class callbacks down to derived
 * classes and computes one support bit for each class and message pair. The order is fixed: a
 * registration before initialisation is refused, and one made after a build reaches the handler
 * only with the next build. Initialising, building and cleaning up each advance a generation
 * number.
 */
#include "Runtime/BaseClasses/MessageHandler.h"
#include <cstring>
#include <map>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Strings/StringUtility.h"

// ---- MessageForwarder --------------------------------------------------------------------

MessageForwarder::MessageForwarder()
    : m_GeneralHandler(nullptr)
    , m_CanHandleMessage(nullptr)
{
}

// Returns only a callback registered or inherited for this very message; the catch-all handler is
// not considered here.
MessageCallback MessageForwarder::GetHandler(int messageID) const
{
    return HasEntry(messageID) ? m_Handlers[messageID] : nullptr;
}

int MessageForwarder::GetRegisteredParameterClassID(int messageID) const
{
    return HasEntry(messageID) ? m_ParameterClassIDs[messageID] : 0;
}

void MessageForwarder::HandleMessage(Object* receiver, int messageID, const MessagePayload& payload) const
{
    // A message for which no callback is found is dropped silently.
    if (MessageCallback handler = GetDispatchHandler(messageID))
        handler(receiver, messageID, payload);
}

// Answers for the class as a whole, without a receiver. A catch-all handler counts only for
// messages carrying the kMessageToScripts option. BuildSupportBits uses this to decide which pairs
// are candidates for a bit.
bool MessageForwarder::HasHandler(const MessageIdentifier& message) const
{
    if (GetHandler(message.messageID) != nullptr)
        return true;
    if (m_GeneralHandler != nullptr)
        return message.HasOption(kMessageToScripts);
    return false;
}

// The same decision as HasHandler, but for one object: where only a catch-all handler exists, its
// predicate can still refuse the message for this receiver.
bool MessageForwarder::WillHandleMessage(Object* receiver, const MessageIdentifier& message) const
{
    if (GetHandler(message.messageID) != nullptr)
        return true;
    if (m_GeneralHandler == nullptr || !message.HasOption(kMessageToScripts))
        return false;
    // A class that inherited its catch-all handler has no predicate of its own; the handler
    // still receives the message, so it counts as handled.
    if (m_CanHandleMessage == nullptr)
        return true;
    // No message is being sent at this point, so the predicate is asked with an empty payload.
    const MessagePayload empty = MessagePayload::None();
    return m_CanHandleMessage(receiver, message.messageID, empty);
}

void MessageForwarder::RegisterMessageCallback(int messageID, MessageCallback handler, int parameterClassID)
{
    // A negative ID would turn into a huge size in the conversion below.
    if (messageID < 0)
        return;
    // Both arrays are indexed by message ID and must grow together. Registering ID 9 in an empty
    // forwarder makes both ten long, with entries 0 to 8 null. A second registration for the same
    // ID replaces the first.
    if (m_Handlers.size() <= size_t(messageID))
    {
        m_Handlers.resize(size_t(messageID) + 1, nullptr);
        m_ParameterClassIDs.resize(size_t(messageID) + 1, 0);
    }
    m_Handlers[messageID] = handler;
    m_ParameterClassIDs[messageID] = parameterClassID;
}

void MessageForwarder::RegisterAllMessagesCallback(MessageCallback handler, CanHandleMessageCallback predicate)
{
    m_GeneralHandler = handler;
    m_CanHandleMessage = predicate;
}

void MessageForwarder::AddBaseMessages(const MessageForwarder& base)
{
    if (m_Handlers.size() < base.m_Handlers.size())
    {
        m_Handlers.resize(base.m_Handlers.size(), nullptr);
        m_ParameterClassIDs.resize(base.m_Handlers.size(), 0);
    }
    for (size_t i = 0; i < base.m_Handlers.size(); ++i)
    {
        // Only empty entries are filled, so a class's own callback wins over its base's. The
        // parameter class ID travels with its callback, because BuildSupportBits checks the two as
        // a pair.
        if (m_Handlers[i] == nullptr && base.m_Handlers[i] != nullptr)
        {
            m_Handlers[i] = base.m_Handlers[i];
            m_ParameterClassIDs[i] = base.m_ParameterClassIDs[i];
        }
    }
    // Only the handler is inherited, not the predicate; WillHandleMessage relies on that null
    // predicate to count the message as handled.
    if (m_GeneralHandler == nullptr)
        m_GeneralHandler = base.m_GeneralHandler;
}

// ---- MessageHandler ----------------------------------------------------------------------

namespace
{
struct NameLess
{
    // Compares text rather than addresses, so two definitions of one name meet in a single map
    // entry. It is also the order that the binary search in GetMessageIdForName depends on.
    bool operator()(const char* a, const char* b) const { return strcmp(a, b) < 0; }
};
typedef std::map<const char*, MessageIdentifier*, NameLess, STLAllocator<std::pair<const char* const, MessageIdentifier*>, kMemTempAlloc>> MessagesByName;

void ReportConflictingDefinition(const char* name)
{
    ErrorString(FormatString("There are conflicting definitions of the message: %s. The parameter of one message has to be the same across all definitions of that message.", name));
}
} // namespace

MessageHandler::MessageHandler()
    : m_ClassCount(0)
    , m_MessageCount(0)
{
}

// Works in two passes. The first merges definitions by name and reports those that disagree; the
// second writes the resulting IDs back into the registered identifiers, which callers pass to
// RegisterMessageHandler.
void MessageHandler::Initialize(const RegisteredMessageList* messages)
{
    MessagesByName byName;
    const int listCount = messages != nullptr ? messages->count : 0;
    for (int i = 0; i < listCount; ++i)
    {
        MessageIdentifier* message = messages->items[i];
        if (message->HasOption(kMessageOutsideHandler) || message->messageName == nullptr)
            continue;
        // Inserting does not replace, so the first definition of a name is the one kept, and later
        // ones are only compared with it.
        std::pair<MessagesByName::iterator, bool> inserted = byName.insert(std::make_pair(message->messageName, message));
        if (inserted.second)
            continue;
        const MessageIdentifier& first = *inserted.first->second;
        if (first.parameterClassID != message->parameterClassID)
            ReportConflictingDefinition(message->messageName);
        if (first.scriptParameterClassName != message->scriptParameterClassName)
            ReportConflictingDefinition(message->messageName);
        if (first.options != message->options)
            ErrorString(FormatString("There are conflicting options of the message: %s", message->messageName));
    }

    m_Messages.clear();
    m_Messages.reserve(byName.size());
    for (MessagesByName::const_iterator it = byName.begin(); it != byName.end(); ++it)
    {
        m_Messages.push_back(*it->second);
        // The ID is the position in name order: Awake, Start and Update would get 0, 1 and 2.
        // Adding a message can therefore shift the IDs of others.
        m_Messages.back().messageID = int(m_Messages.size()) - 1;
    }
    // Must be set before the loop below, since GetMessageIdForName searches only this many
    // entries.
    m_MessageCount = int(m_Messages.size());

    for (int i = 0; i < listCount; ++i)
    {
        MessageIdentifier* message = messages->items[i];
        if (message->messageName == nullptr)
            continue;
        // Every named definition is looked up, so duplicates share one ID. Those marked
        // kMessageOutsideHandler get an ID too if a handled message has the same name; otherwise
        // they keep the one they had.
        const int messageID = GetMessageIdForName(message->messageName);
        if (messageID >= 0)
            message->messageID = messageID;
    }
}

void MessageHandler::BuildSupportBits(const MessageForwarders& forwarders)
{
    m_Forwarders = forwarders;
    m_ClassCount = int(m_Forwarders.size());
    m_MessageCount = int(m_Messages.size());
    const size_t bitCount = size_t(m_ClassCount) * size_t(m_MessageCount);
    // Rounds up to whole 64-bit words: 130 bits take 3 words. Assigning also clears the bits of an
    // earlier build.
    m_SupportedMessages.assign((bitCount + 63) / 64, 0);

    for (int classID = 0; classID < m_ClassCount; ++classID)
    {
        const MessageForwarder& forwarder = m_Forwarders[classID];
        for (int messageID = 0; messageID < m_MessageCount; ++messageID)
        {
            const MessageIdentifier& message = m_Messages[messageID];
            if (!forwarder.HasHandler(message))
                continue;
            const int registered = forwarder.GetRegisteredParameterClassID(messageID);
            // The bit is set when only the catch-all handler applies, when the callback was
            // registered without a parameter class, or when that class matches the message's. Any
            // other pair is reported and its bit stays clear.
            if (!forwarder.HasEntry(messageID) || registered == 0 || registered == message.parameterClassID)
            {
                // Bits are grouped by message, one per class. With 200 classes, class 5 and
                // message 3 give bit 605, which is bit 29 of word 9.
                const size_t bit = size_t(classID) + size_t(messageID) * size_t(m_ClassCount);
                m_SupportedMessages[bit >> 6] |= uint64_t(1) << (bit & 63);
                continue;
            }
            ErrorString(FormatString("The message: %s in the class with classID: %d uses a parameter type that is different from the message's parameter type: %d != %d.",
                                     message.messageName, classID, registered, message.parameterClassID));
        }
    }
}

// Asks the forwarder instead of reading the support bits, because the answer can depend on the
// receiver through the predicate.
bool MessageHandler::WillHandleMessage(Object* receiver, int classID, int messageID) const
{
    // The unsigned casts turn a negative ID into a very large number, so one comparison covers
    // both ends of the range.
    if (unsigned(classID) >= unsigned(m_ClassCount) || unsigned(messageID) >= unsigned(m_MessageCount))
        return false;
    return m_Forwarders[classID].WillHandleMessage(receiver, m_Messages[messageID]);
}

const char* MessageHandler::GetMessageName(int messageID) const
{
    return unsigned(messageID) < unsigned(m_MessageCount) ? m_Messages[messageID].messageName : nullptr;
}

int MessageHandler::GetMessageParameterClassId(int messageID) const
{
    return unsigned(messageID) < unsigned(m_MessageCount) ? m_Messages[messageID].parameterClassID : 0;
}

// Returns a copy; for an ID out of range, the copy has a null name and ID -1, which callers can
// test for.
MessageIdentifier MessageHandler::GetMessageIdentifier(int messageID) const
{
    if (unsigned(messageID) < unsigned(m_MessageCount))
        return m_Messages[messageID];
    // A copy is never registered; this one names no message.
    MessageIdentifier none = kOnDestroyedComponent;
    none.messageName = nullptr;
    none.scriptParameterClassName = nullptr;
    none.messageID = -1;
    none.parameterClassID = 0;
    none.options = 0;
    return none;
}

int MessageHandler::GetMessageIdForName(const char* name) const
{
    if (name == nullptr)
        return -1;
    // m_Messages is in ascending name order.
    int low = 0;
    int high = m_MessageCount;
    // Narrows to the first name not below the wanted one. Among Awake, Start and Update, searching
    // Start ends with low at 1, while a name after Update ends at 3, the count, and yields -1.
    while (low < high)
    {
        const int middle = low + (high - low) / 2;
        if (strcmp(m_Messages[middle].messageName, name) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return low < m_MessageCount && strcmp(m_Messages[low].messageName, name) == 0 ? low : -1;
}

// ---- The process-wide handler ------------------------------------------------------------

namespace MessageHandlerDetail
{
uint32_t g_TablesGeneration = 1;
}

namespace
{
void NoteMessageTablesChanged()
{
    // Skips 0 when the counter wraps around; as it also starts at 1, it never holds 0 after an
    // update.
    if (++MessageHandlerDetail::g_TablesGeneration == 0)
        MessageHandlerDetail::g_TablesGeneration = 1;
}

MessageHandler* s_MessageHandler = nullptr;
// Collects registrations between InitializeMessageHandler and BuildMessageHandlerTables.
MessageForwarders* s_PendingForwarders = nullptr;
// Highest ClassID derived from Component; -1 until first needed.
int s_HighestComponentClassID = -1;

const MessageHandler& EmptyMessageHandler()
{
    // Stands in while no handler exists. Its class and message counts are 0, so every range check
    // fails and lookups answer false, null, 0 or -1.
    static const MessageHandler empty;
    return empty;
}

bool IsClassIdInRange(int classID)
{
    return classID >= 0 && classID < kClassIdCount;
}

// Grows the pending forwarders to cover every component class and the given one.
MessageForwarder& PendingForwarderFor(int classID)
{
    if (s_HighestComponentClassID < 0)
    {
        std::vector<int> components;
        CollectDerivedClasses(kClassID_Component, &components, false);
        // Taking the last entry as the highest relies on CollectDerivedClasses listing IDs in
        // ascending order. The result is kept until CleanupMessageHandler resets it.
        s_HighestComponentClassID = components.empty() ? 0 : components.back();
    }
    // Sizing for all components at once avoids growing again for each one: with 200 as the
    // highest, class 50 gives 201 forwarders and class 300 gives 301. Growing may move the
    // forwarders, so a returned reference should not be held across another call.
    const int needed = (s_HighestComponentClassID > classID ? s_HighestComponentClassID : classID) + 1;
    if (s_PendingForwarders->size() < size_t(needed))
        s_PendingForwarders->resize(size_t(needed));
    return (*s_PendingForwarders)[classID];
}

bool CanRegisterFor(int classID, const char* what)
{
    if (!IsClassIdInRange(classID))
    {
        ErrorString(FormatString("Cannot register a message handler for %s: classID %d is outside the range of class identifiers", what, classID));
        return false;
    }
    if (s_PendingForwarders == nullptr)
    {
        ErrorString(FormatString("Cannot register a message handler for %s in class %d before the message handler is initialized", what, classID));
        return false;
    }
    return true;
}
} // namespace

void InitializeMessageHandler()
{
    // Clearing first makes a repeated initialisation start afresh; registrations from the earlier
    // round are lost and must be made again.
    CleanupMessageHandler();
    s_MessageHandler = KYREL_NEW(MessageHandler, kMemNewDelete)();
    s_PendingForwarders = KYREL_NEW(MessageForwarders, kMemNewDelete)();
    // Assigns the message IDs, which has to happen before any registration because callbacks are
    // stored by ID.
    s_MessageHandler->Initialize(GetRegisteredMessageList());
    NoteMessageTablesChanged();
}

void CleanupMessageHandler()
{
    KYREL_DELETE(s_MessageHandler, kMemNewDelete);
    KYREL_DELETE(s_PendingForwarders, kMemNewDelete);
    s_HighestComponentClassID = -1;
    NoteMessageTablesChanged();
}

const MessageHandler& GetMessageHandler()
{
    return s_MessageHandler != nullptr ? *s_MessageHandler : EmptyMessageHandler();
}

void RegisterMessageHandler(int classID, const MessageIdentifier& message, MessageCallback handler, int parameterClassID)
{
    const char* name = message.messageName != nullptr ? message.messageName : "";
    if (!CanRegisterFor(classID, name))
        return;
    // Without an ID the handler would land outside the table.
    if (message.messageID < 0)
    {
        ErrorString(FormatString("Cannot register a handler for the message: %s in class %d: the message has no message ID", name, classID));
        return;
    }
    // The parameter class is only recorded here; a mismatch with the message's own is reported
    // when the tables are built.
    PendingForwarderFor(classID).RegisterMessageCallback(message.messageID, handler, parameterClassID);
}

void RegisterAllMessagesHandler(int classID, MessageCallback handler, CanHandleMessageCallback predicate)
{
    if (!CanRegisterFor(classID, "all messages"))
        return;
    PendingForwarderFor(classID).RegisterAllMessagesCallback(handler, predicate);
}

void BuildMessageHandlerTables()
{
    if (s_MessageHandler == nullptr || s_PendingForwarders == nullptr)
    {
        ErrorString("Cannot build the message handler tables before the message handler is initialized");
        return;
    }
    std::vector<int> classes;
    CollectDerivedClasses(0, &classes, false);
    // Covers class IDs up to the last one listed, which must be the highest; with no classes, one
    // forwarder remains.
    const int forwarderCount = classes.empty() ? 1 : classes.back() + 1;
    MessageForwarders& forwarders = *s_PendingForwarders;
    forwarders.resize(size_t(forwarderCount));

    // Nearer bases first, so their handlers win over farther ones.
    for (int classID : classes)
    {
        // Climbs from the direct base until the superclass ID is 0. If both a parent and a
        // grandparent handle a message, the parent's callback is copied first and the
        // grandparent's then finds the entry taken. Processing order between classes does not
        // matter, since a base that has already been merged ranks its callbacks the same way.
        for (int base = GetSuperClassId(classID); base != 0; base = GetSuperClassId(base))
            forwarders[classID].AddBaseMessages(forwarders[base]);
    }

    // The registrations stay, so a later build (after more classes registered handlers) keeps
    // every earlier handler instead of only the newest ones.
    s_MessageHandler->BuildSupportBits(forwarders);
    NoteMessageTablesChanged();
}
