/*
 * Supplies byte-sized setting codes and handler types; a handler may be empty, so the event thread
 * tests it before the call.
 */
#pragma once
// The serial component's enumerations and event types.
#include <cstdint>
#include <functional>
#include <string>

namespace kup::serial {

class TSerial;

enum eParity : std::uint8_t { paNone, PaOdd, paEven, paMark, paSpace };
enum eDataBits : std::uint8_t { d7bit, d8bit };
enum eStopBits : std::uint8_t { st1bit, st2bit };
enum eFlowControl : std::uint8_t { fcNone, fcRTS_CTS, fcDTR_DSR, fcXON_XOF };
// In rxNormal the event thread leaves received bytes unread and raises OnRxData; in rxMessage it
// reads and frames them itself, if OnMessage is assigned.
enum eOpModes : std::uint8_t { rxNormal, rxMessage };
enum eNotifyErr : std::uint8_t { neDialog, neEvent, neNone };
// RaiseEvents reports only the signals that have a row in its Signals table.
enum eModemInSignal : std::uint8_t { msCTS, msDSR, msRLSD };

// Port numbers 1..9; the setter stores any value unchanged.
using sPorts = std::uint8_t;

using TNotifyEvent = std::function<void(TSerial* Sender)>;
using TRxMessageEvent = std::function<void(TSerial* Sender, std::string RxMessage)>;
using TSignalChangeEvent = std::function<void(TSerial* Sender, eModemInSignal Signal, bool SignalState)>;
using TWriteCompletedEvent = std::function<void()>;

}  // namespace kup::serial
