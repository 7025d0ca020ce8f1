/*
 * Owns one Xaudio player and turns its numbered notification records into calls of handler
 * methods. Either create function fills the shared player handle and passes on the library's
 * result code; after a failure the handle is null, which the destructor takes as nothing to
 * destroy. Dispatch picks the handler from the record's code and hands it the payload member that
 * belongs to that code. It keeps no record and queues nothing: the handler runs on the caller's
 * thread and is done before Dispatch returns.
 */
#include "audio_player_base.h"

// The null test covers an object whose creation failed.
CAudioPlayerBase::~CAudioPlayerBase() {
  if (player) XaudioDestroyPlayer(player);
}

// Call one create function, once per object, since each writes straight over the player handle.
// The caller must check the result: anything but XAUDIO_SUCCESS means there is no player.
int CAudioPlayerBase::CreateWithProperties(const XaudioNotificationTarget* target,
                                           const XaudioProperty* properties) {
  const int result = XaudioCreatePlayerWithProperties(&player, target, properties);
  // Drops whatever a failed call may have left in the handle, so the destructor does not pass it
  // to XaudioDestroyPlayer.
  if (result != XAUDIO_SUCCESS) player = nullptr;
  return result;
}

// Keeps the same contract as CreateWithProperties, for a player that needs no property list.
int CAudioPlayerBase::Create(const XaudioNotificationTarget* target) {
  const int result = XaudioCreatePlayer(&player, target);
  if (result != XAUDIO_SUCCESS) player = nullptr;
  return result;
}

// The record must not be null, as its code is read at once. The code alone decides which payload
// member is read, so a new case has to name the member that is filled for that code; reading
// another would give the handler a wrong value.
void CAudioPlayerBase::Dispatch(const XaudioNotification* record) {
  switch (record->code) {
    // Codes 73 and 77 pass no value. Of the others up to 83, codes 74, 75, 76 and 78 pass a byte,
    // 79, 82 and 83 a word, and 80 and 81 a pair.
    case 73:
      OnNotification73();
      break;
    case 74:
      OnNotification74(record->payload.byteValue);
      break;
    case 75:
      OnNotification75(record->payload.byteValue);
      break;
    case 76:
      OnNotification76(record->payload.byteValue);
      break;
    case 77:
      OnNotification77();
      break;
    case 78:
      OnNotification78(record->payload.byteValue);
      break;
    case 79:
      OnNotification79(record->payload.wordValue);
      break;
    case 80:
      // Pairs keep their order: a record with code 80, first = 3 and second = 7 ends in
      // OnNotification80(3, 7).
      OnNotification80(record->payload.dwords.first, record->payload.dwords.second);
      break;
    case 81:
      OnNotification81(record->payload.dwords.first, record->payload.dwords.second);
      break;
    case 82:
      OnNotification82(record->payload.wordValue);
      break;
    case 83:
      OnNotification83(record->payload.wordValue);
      break;
    case 84:
      OnNotification84(record->payload.dwordValue);
      break;
    // Passes a pair like 80 and 81, while its neighbours 84 and 86 to 95 pass a single dword.
    case 85:
      OnInputPosition(record->payload.dwords.first, record->payload.dwords.second);
      break;
    case 86:
      OnNotification86(record->payload.dwordValue);
      break;
    case 87:
      OnNotification87(record->payload.dwordValue);
      break;
    case 88:
      OnNotification88(record->payload.dwordValue);
      break;
    case 89:
      OnNotification89(record->payload.dwordValue);
      break;
    case 90:
      OnNotification90(record->payload.dwordValue);
      break;
    case 91:
      OnNotification91(record->payload.dwordValue);
      break;
    case 92:
      OnNotification92(record->payload.dwordValue);
      break;
    case 93:
      OnNotification93(record->payload.dwordValue);
      break;
    case 94:
      OnNotification94(record->payload.dwordValue);
      break;
    case 95:
      OnNotification95(record->payload.dwordValue);
      break;
    case 96:
      OnNotification96(record->payload.dwords.first, record->payload.dwords.second);
      break;
    case 98:
      OnNotification98(record->payload.dwordValue);
      break;
    // Codes 100 to 124 pass the record's pointer as it is. Dispatch neither copies nor frees the
    // data behind it.
    case 100:
      OnNotification100(record->payload.pointer);
      break;
    case 101:
      OnNotification101(record->payload.pointer);
      break;
    case 102:
      OnNotification102(record->payload.pointer);
      break;
    case 103:
      OnNotification103(record->payload.pointer);
      break;
    case 104:
      OnNotification104(record->payload.pointer);
      break;
    case 105:
      OnNotification105(record->payload.pointer);
      break;
    case 106:
      OnNotification106(record->payload.pointer);
      break;
    case 107:
      OnNotification107(record->payload.pointer);
      break;
    case 108:
      OnNotification108(record->payload.pointer);
      break;
    case 109:
      OnNotification109(record->payload.pointer);
      break;
    case 110:
      OnNotification110(record->payload.pointer);
      break;
    case 111:
      OnNotification111(record->payload.pointer);
      break;
    case 112:
      OnNotification112(record->payload.pointer);
      break;
    case 113:
      OnNotification113(record->payload.pointer);
      break;
    case 114:
      OnNotification114(record->payload.pointer);
      break;
    case 115:
      OnNotification115(record->payload.pointer);
      break;
    case 116:
      OnNotification116(record->payload.pointer);
      break;
    case 117:
      OnNotification117(record->payload.pointer);
      break;
    case 118:
      OnNotification118(record->payload.pointer);
      break;
    case 119:
      OnNotification119(record->payload.pointer);
      break;
    case 120:
      OnNotification120(record->payload.pointer);
      break;
    case 121:
      OnNotification121(record->payload.pointer);
      break;
    case 122:
      OnNotification122(record->payload.pointer);
      break;
    case 123:
      OnNotification123(record->payload.pointer);
      break;
    case 124:
      OnNotification124(record->payload.pointer);
      break;
    // From here on the values are single dwords again, except for the pairs of 156 and 157.
    case 150:
      OnNotification150(record->payload.dwordValue);
      break;
    case 151:
      OnNotification151(record->payload.dwordValue);
      break;
    case 152:
      OnNotification152(record->payload.dwordValue);
      break;
    case 153:
      OnNotification153(record->payload.dwordValue);
      break;
    case 154:
      OnNotification154(record->payload.dwordValue);
      break;
    case 155:
      OnNotification155(record->payload.dwordValue);
      break;
    case 156:
      OnNotification156(record->payload.dwords.first, record->payload.dwords.second);
      break;
    case 157:
      OnNotification157(record->payload.dwords.first, record->payload.dwords.second);
      break;
    case 158:
      OnNotification158(record->payload.dwordValue);
      break;
    case 159:
      OnNotification159(record->payload.dwordValue);
      break;
    // Codes without a case are ignored without any report: those below 73, 97, 99, 125 to 149, and
    // those above 159.
    default:
      break;
  }
}
