// One FFGL plugin instance as the dispatcher sees it: the registry and
// capabilities (CFFGLPluginManager), the host-provided state (viewport, time,
// beat, host info, sample rate, connection) and the virtual operations the
// function codes reach, in a fixed slot order. The defaults here store what
// the host sends and refuse what needs an effect; the effect base overrides.
#pragma once

#include <cstdint>
#include <string>

#include "host/ffgl_records.h"
#include "host/plugin_manager.h"

class CFFGLPlugin : public CFFGLPluginManager {
 public:
  explicit CFFGLPlugin(bool topLeftOrientationSupported = false);
  ~CFFGLPlugin() override;

  virtual std::uint32_t initGL(const ffgl::ViewportRecord* viewport);
  virtual std::uint32_t deinitGL();
  // Display text of the current value, or null for failure.
  virtual const char* getParameterDisplay(std::uint32_t index);
  virtual std::uint32_t setFloatParameter(std::uint32_t index, float value);
  virtual std::uint32_t setTextParameter(std::uint32_t index, const char* text);
  virtual float getFloatParameter(std::uint32_t index);
  // The text value, or null for failure.
  virtual const char* getTextParameter(std::uint32_t index);
  virtual std::uint32_t processOpenGL(const ffgl::FrameRecord* frame);
  virtual std::uint32_t setTime(double seconds);
  virtual void setBeatInfo(float bpm, float barPhase);
  virtual void setHostInfo(const char* name, const char* version);
  virtual void setSampleRate(std::int32_t rate);
  virtual void updateParameterEvents();
  virtual std::uint32_t getInputStatus(std::uint32_t input);
  // What this instance answers to function code 33.
  virtual ffgl::Mixed pluginShortNameAnswer();
  virtual std::uint32_t onConnect();
  virtual std::uint32_t onDisconnect();
  virtual std::uint32_t resize(const ffgl::ViewportRecord* viewport);

  bool connected = false;
  ffgl::ViewportRecord viewport{};
  float bpm = 120.0f;
  float barPhase = 0.0f;
  std::string hostName;
  std::string hostVersion;
  double hostTime = 0.0;
  std::int32_t sampleRate = 0;
};
