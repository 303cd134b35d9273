#pragma once
// The message handler: which class handles which message, and how to call it.
//
// Life cycle (main thread only):
//   1. InitializeMessageHandler (engine start, after BuildClassTables) gives every registered
//      MessageIdentifier its message ID.
//   2. Class init callbacks register handlers:
//        RegisterMessageHandler(Light::kClassID, kOnTransformChanged, &Light::OnTransformChangedMessage, kMessageArgInt);
//   3. BuildMessageHandlerTables (graphics start) merges base-class handlers and builds the
//      class-by-message bit matrix. Only from here on is anything delivered.
//   4. CleanupMessageHandler (with GameObject's class clean-up) frees it all.
//
// Delivering a message to one object is always the same two steps:
//   const MessageHandler& handler = GetMessageHandler();
//   if (handler.HasMessageCallback(classID, message.messageID))
//       handler.HandleMessage(receiver, classID, message.messageID, payload);
#include <cstdint>
#include <vector>
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Memory/STLAllocator.h"

// A handler: (receiver, message ID, payload).
typedef void (*MessageCallback)(Object* receiver, int messageID, const MessagePayload& payload);
// Whether the receiver's catch-all handler would act on the message.
typedef bool (*CanHandleMessageCallback)(Object* receiver, int messageID, const MessagePayload& payload);

// The handlers of one class, indexed by message ID.
class MessageForwarder
{
public:
    MessageForwarder();

    // The class's own handler for the message, else its catch-all handler.
    void HandleMessage(Object* receiver, int messageID, const MessagePayload& payload) const;
    // A specific handler, or a catch-all handler and a message that goes to scripts.
    bool HasHandler(const MessageIdentifier& message) const;
    // As HasHandler, but a catch-all handler is asked (through its predicate) about this receiver.
    bool WillHandleMessage(Object* receiver, const MessageIdentifier& message) const;

    void RegisterMessageCallback(int messageID, MessageCallback handler, int parameterClassID);
    void RegisterAllMessagesCallback(MessageCallback handler, CanHandleMessageCallback predicate);
    // Takes every handler the base has and this class lacks, and the base's catch-all handler
    // when this class has none (the predicate stays this class's own).
    void AddBaseMessages(const MessageForwarder& base);

    // The specific handler for the message ID, or null.
    MessageCallback GetHandler(int messageID) const;
    // What HandleMessage calls for the message ID: the specific handler, else the catch-all
    // one; null when there is neither.
    MessageCallback GetDispatchHandler(int messageID) const
    {
        MessageCallback handler = GetHandler(messageID);
        return handler != nullptr ? handler : m_GeneralHandler;
    }
    // Whether the handler vectors reach the message ID.
    bool HasEntry(int messageID) const { return messageID >= 0 && size_t(messageID) < m_Handlers.size(); }
    // The parameter ClassID given with the specific handler; 0 without one.
    int GetRegisteredParameterClassID(int messageID) const;
    MessageCallback GetGeneralHandler() const { return m_GeneralHandler; }

private:
    std::vector<MessageCallback, STLAllocator<MessageCallback, kMemNewDelete>> m_Handlers;
    std::vector<int32_t, STLAllocator<int32_t, kMemNewDelete>> m_ParameterClassIDs;
    MessageCallback m_GeneralHandler;
    CanHandleMessageCallback m_CanHandleMessage;
};

typedef std::vector<MessageForwarder, STLAllocator<MessageForwarder, kMemNewDelete>> MessageForwarders;

class MessageHandler
{
public:
    MessageHandler();

    // Assigns the message IDs: the ranks of the names, in byte-wise order, among the
    // registered messages without kMessageOutsideHandler. Conflicting definitions of one name
    // are reported; the first stays in force.
    void Initialize(const RegisteredMessageList* messages);
    // Takes the forwarders and fills the class-by-message matrix; a handler registered with a
    // parameter type other than its message's is reported and left out.
    void BuildSupportBits(const MessageForwarders& forwarders);

    // The matrix bit: does the class take the message? False for anything out of range (a
    // message without an ID, a class above the highest one, before the tables are built).
    bool HasMessageCallback(int classID, int messageID) const
    {
        if (unsigned(classID) >= unsigned(m_ClassCount) || unsigned(messageID) >= unsigned(m_MessageCount))
            return false;
        const size_t bit = size_t(classID) + size_t(messageID) * size_t(m_ClassCount);
        return ((m_SupportedMessages[bit >> 6] >> (bit & 63)) & 1u) != 0;
    }
    // Calls the class's handler; the caller tested HasMessageCallback first.
    void HandleMessage(Object* receiver, int classID, int messageID, const MessagePayload& payload) const
    {
        m_Forwarders[classID].HandleMessage(receiver, messageID, payload);
    }
    // The function HandleMessage would call; the caller tested HasMessageCallback first.
    MessageCallback GetDispatchHandler(int classID, int messageID) const
    {
        return m_Forwarders[classID].GetDispatchHandler(messageID);
    }
    bool WillHandleMessage(Object* receiver, int classID, int messageID) const;

    int GetMessageCount() const { return m_MessageCount; }
    int GetClassCount() const { return m_ClassCount; }
    // By message ID; null, 0 or an identifier with ID -1 for an ID out of range.
    const char* GetMessageName(int messageID) const;
    int GetMessageParameterClassId(int messageID) const;
    MessageIdentifier GetMessageIdentifier(int messageID) const;
    // The ID of the message with that exact name, -1 when there is none.
    int GetMessageIdForName(const char* name) const;

private:
    std::vector<uint64_t, STLAllocator<uint64_t, kMemNewDelete>> m_SupportedMessages;
    MessageForwarders m_Forwarders;
    int m_ClassCount;
    int m_MessageCount;
    // Indexed by message ID, which is also byte-wise name order: name lookups search it.
    std::vector<MessageIdentifier, STLAllocator<MessageIdentifier, kMemNewDelete>> m_Messages;
};

// Creates the handler (replacing one made before) and the forwarders that collect
// registrations, and assigns the message IDs.
void InitializeMessageHandler();
// Frees the handler and its tables; GetMessageHandler answers an empty handler afterwards.
void CleanupMessageHandler();
// The handler; before InitializeMessageHandler an empty one that delivers nothing.
const MessageHandler& GetMessageHandler();

namespace MessageHandlerDetail
{
extern uint32_t g_TablesGeneration;
}
// Changes whenever what the handler delivers may change (message IDs assigned, tables built,
// the handler freed): anything learned from the handler holds while it stays the same. Never 0.
inline uint32_t GetMessageHandlerGeneration()
{
    return MessageHandlerDetail::g_TablesGeneration;
}

// Record a class's specific handler for a message, or its catch-all handler. Registrations
// belong between InitializeMessageHandler and BuildMessageHandlerTables.
void RegisterMessageHandler(int classID, const MessageIdentifier& message, MessageCallback handler, int parameterClassID);
void RegisterAllMessagesHandler(int classID, MessageCallback handler, CanHandleMessageCallback predicate);
// Merges each class's handlers with its bases' (nearer bases win) and builds the matrix.
void BuildMessageHandlerTables();
