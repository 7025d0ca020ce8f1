// Generic sink of the playback kit's notifications: owns the kit's player and turns each decoded
// notification into a call of the handler for its code.
#pragma once

#include <cstdint>

#include "xaudio_api.h"

class CAudioPlayerBase {
 public:
  virtual ~CAudioPlayerBase();

  // Create the kit's player into `player` (null on failure); return the kit's result, 0 = success.
  virtual int CreateWithProperties(const XaudioNotificationTarget* target,
                                   const XaudioProperty* properties);
  virtual int Create(const XaudioNotificationTarget* target);

  // Calls the handler of the record's code with its payload; codes without one are ignored.
  virtual void Dispatch(const XaudioNotification* record);

  // One handler per notification code, all empty here. The payload shapes follow the kit's.
  virtual void OnNotification73() {}
  virtual void OnNotification74(std::uint8_t /*value*/) {}
  virtual void OnNotification75(std::uint8_t /*value*/) {}
  virtual void OnNotification76(std::uint8_t /*value*/) {}
  virtual void OnNotification77() {}
  virtual void OnNotification78(std::uint8_t /*value*/) {}
  virtual void OnNotification79(std::uint16_t /*value*/) {}
  virtual void OnNotification80(std::uint32_t /*first*/, std::uint32_t /*second*/) {}
  virtual void OnNotification81(std::uint32_t /*first*/, std::uint32_t /*second*/) {}
  virtual void OnNotification82(std::uint16_t /*value*/) {}
  virtual void OnNotification83(std::uint16_t /*value*/) {}
  virtual void OnNotification84(std::uint32_t /*value*/) {}
  virtual void OnInputPosition(std::uint32_t /*position*/, std::uint32_t /*range*/) {}
  virtual void OnNotification86(std::uint32_t /*value*/) {}
  virtual void OnNotification87(std::uint32_t /*value*/) {}
  virtual void OnNotification88(std::uint32_t /*value*/) {}
  virtual void OnNotification89(std::uint32_t /*value*/) {}
  virtual void OnNotification90(std::uint32_t /*value*/) {}
  virtual void OnNotification91(std::uint32_t /*value*/) {}
  virtual void OnNotification92(std::uint32_t /*value*/) {}
  virtual void OnNotification93(std::uint32_t /*value*/) {}
  virtual void OnNotification94(std::uint32_t /*value*/) {}
  virtual void OnNotification95(std::uint32_t /*value*/) {}
  virtual void OnNotification96(std::uint32_t /*first*/, std::uint32_t /*second*/) {}
  virtual void OnNotification98(std::uint32_t /*value*/) {}
  virtual void OnNotification100(const void* /*data*/) {}
  virtual void OnNotification101(const void* /*data*/) {}
  virtual void OnNotification102(const void* /*data*/) {}
  virtual void OnNotification103(const void* /*data*/) {}
  virtual void OnNotification104(const void* /*data*/) {}
  virtual void OnNotification105(const void* /*data*/) {}
  virtual void OnNotification106(const void* /*data*/) {}
  virtual void OnNotification107(const void* /*data*/) {}
  virtual void OnNotification108(const void* /*data*/) {}
  virtual void OnNotification109(const void* /*data*/) {}
  virtual void OnNotification111(const void* /*data*/) {}
  virtual void OnNotification110(const void* /*data*/) {}
  virtual void OnNotification112(const void* /*data*/) {}
  virtual void OnNotification113(const void* /*data*/) {}
  virtual void OnNotification114(const void* /*data*/) {}
  virtual void OnNotification115(const void* /*data*/) {}
  virtual void OnNotification116(const void* /*data*/) {}
  virtual void OnNotification117(const void* /*data*/) {}
  virtual void OnNotification118(const void* /*data*/) {}
  virtual void OnNotification150(std::uint32_t /*value*/) {}
  virtual void OnNotification151(std::uint32_t /*value*/) {}
  virtual void OnNotification152(std::uint32_t /*value*/) {}
  virtual void OnNotification153(std::uint32_t /*value*/) {}
  virtual void OnNotification154(std::uint32_t /*value*/) {}
  virtual void OnNotification155(std::uint32_t /*value*/) {}
  virtual void OnNotification156(std::uint32_t /*first*/, std::uint32_t /*second*/) {}
  virtual void OnNotification157(std::uint32_t /*first*/, std::uint32_t /*second*/) {}
  virtual void OnNotification158(std::uint32_t /*value*/) {}
  virtual void OnNotification159(std::uint32_t /*value*/) {}
  virtual void OnNotification119(const void* /*data*/) {}
  virtual void OnNotification120(const void* /*data*/) {}
  virtual void OnNotification121(const void* /*data*/) {}
  virtual void OnNotification122(const void* /*data*/) {}
  virtual void OnNotification123(const void* /*data*/) {}
  virtual void OnNotification124(const void* /*data*/) {}

  XaudioPlayer* player = nullptr;
};
