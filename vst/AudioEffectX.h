#pragma once

#include "vst/AudioEffect.h"
#include "vst/VstAbi.h"

namespace zilvar {

// The 2.x extensions: events, capabilities, indexed program names, pin properties, identity
// strings and the plug-in category. The defaults answer "not supported" wherever the interface
// lets a plug-in say so.
class AudioEffectX : public AudioEffect {
  public:
    using AudioEffect::AudioEffect;

    // The events of the coming block, before its process call, on the audio thread. The block
    // and its events belong to the host and are valid for this call only. Returns 1 when the
    // events were taken.
    virtual int32 processEvents(vst::VstEvents* events);

    // 1 yes, -1 no, 0 don't know.
    virtual int32 canDo(const char* text);

    // text: a buffer of vst::kProgramNameSize bytes; returns true when written.
    virtual bool getProgramNameIndexed(int32 category, int32 index, char* text);
    virtual bool copyProgram(int32 destination);

    virtual bool getInputProperties(int32 index, vst::VstPinProperties* properties);
    virtual bool getOutputProperties(int32 index, vst::VstPinProperties* properties);

    // Buffers of vst::kEffectNameSize, vst::kVendorStringSize and vst::kProductStringSize bytes.
    virtual bool getEffectName(char* name);
    virtual bool getVendorString(char* text);
    virtual bool getProductString(char* text);

    // kPlugCategSynth for an effect flagged as a synth, otherwise unknown (the host decides).
    virtual int32 getPlugCategory();
    virtual int32 getVstVersion();
    virtual bool canParameterBeAutomated(int32 index);
    virtual bool string2parameter(int32 index, const char* text);
    // Samples of sound after the input stops; 0 leaves it to the host.
    virtual int32 getTailSize();
    virtual int32 startProcess();
    virtual int32 stopProcess();

  protected:
    intptr dispatcher(int32 opcode, int32 index, intptr value, void* ptr, float opt) override;
};

}  // namespace zilvar
