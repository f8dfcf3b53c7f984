// The part of the sherpa-onnx C interface (library version 2.0.3) that local speech calls: the
// configuration records laid out exactly as that version reads them (the sizes below were read
// off the library itself), and the types of its entry points, which sherpa_library.cpp looks up
// at run time. Every record is zero-filled before use, so that the settings of unused model
// families stay empty. Plain declarations.
#pragma once

#include <cstdint>

namespace zanvel::speech::sherpa {

inline constexpr const char* kLibraryVersion = "2.0.3";

// ---- offline recogniser -------------------------------------------------------------------

struct OfflineTransducerModelConfig {
  const char* encoder;
  const char* decoder;
  const char* joiner;
};

struct OneModelConfig {
  const char* model;
};

struct OfflineWhisperModelConfig {
  const char* encoder;
  const char* decoder;
  const char* language;
  const char* task;
  int32_t tail_paddings;
  int32_t enable_token_timestamps;
  int32_t enable_segment_timestamps;
};

struct OfflineCanaryModelConfig {
  const char* encoder;
  const char* decoder;
  const char* src_lang;
  const char* tgt_lang;
  int32_t use_pnc;
};

struct OfflineEncoderDecoderModelConfig {
  const char* encoder;
  const char* decoder;
};

struct OfflineMoonshineModelConfig {
  const char* preprocessor;
  const char* encoder;
  const char* uncached_decoder;
  const char* cached_decoder;
  const char* merged_decoder;
};

struct OfflineLmConfig {
  const char* model;
  float scale;
};

struct OfflineSenseVoiceModelConfig {
  const char* model;
  const char* language;
  int32_t use_itn;
};

struct OfflineFunAsrNanoModelConfig {
  const char* encoder_adaptor;
  const char* llm;
  const char* embedding;
  const char* tokenizer;
  const char* system_prompt;
  const char* user_prompt;
  int32_t max_new_tokens;
  float temperature;
  float top_p;
  int32_t seed;
  const char* language;
  int32_t itn;
  const char* hotwords;
};

struct OfflineQwen3AsrModelConfig {
  const char* conv_frontend;
  const char* encoder;
  const char* decoder;
  const char* tokenizer;
  int32_t max_total_len;
  int32_t max_new_tokens;
  float temperature;
  float top_p;
  int32_t seed;
  const char* hotwords;
};

struct OfflineCohereTranscribeModelConfig {
  const char* encoder;
  const char* decoder;
  const char* language;
  int32_t use_punct;
  int32_t use_itn;
};

struct OfflineModelConfig {
  OfflineTransducerModelConfig transducer;
  OneModelConfig paraformer;
  OneModelConfig nemo_ctc;
  OfflineWhisperModelConfig whisper;
  OneModelConfig tdnn;
  const char* tokens;
  int32_t num_threads;
  int32_t debug;
  const char* provider;
  const char* model_type;
  const char* modeling_unit;
  const char* bpe_vocab;
  const char* telespeech_ctc;
  OfflineSenseVoiceModelConfig sense_voice;
  OfflineMoonshineModelConfig moonshine;
  OfflineEncoderDecoderModelConfig fire_red_asr;
  OneModelConfig dolphin;
  OneModelConfig zipformer_ctc;
  OfflineCanaryModelConfig canary;
  OneModelConfig wenet_ctc;
  OneModelConfig omnilingual;
  OneModelConfig medasr;
  OfflineFunAsrNanoModelConfig funasr_nano;
  OneModelConfig fire_red_asr_ctc;
  OfflineQwen3AsrModelConfig qwen3_asr;
  OfflineCohereTranscribeModelConfig cohere_transcribe;
};

struct FeatureConfig {
  int32_t sample_rate;
  int32_t feature_dim;
};

struct HomophoneReplacerConfig {
  const char* dict_dir;
  const char* lexicon;
  const char* rule_fsts;
};

struct OfflineRecognizerConfig {
  FeatureConfig feat_config;
  OfflineModelConfig model_config;
  OfflineLmConfig lm_config;
  const char* decoding_method;
  int32_t max_active_paths;
  const char* hotwords_file;
  float hotwords_score;
  const char* rule_fsts;
  const char* rule_fars;
  float blank_penalty;
  HomophoneReplacerConfig hr;
  struct {
    const char* graph;
    int32_t max_active;
  } ctc_fst_decoder_config;
};
static_assert(sizeof(OfflineRecognizerConfig) == 624);

struct OfflineRecognizer;
struct OfflineStream;

// ---- voice activity detector ----------------------------------------------------------------

struct SileroVadModelConfig {
  const char* model;
  float threshold;
  float min_silence_duration;
  float min_speech_duration;
  int32_t window_size;
  float max_speech_duration;
};

struct VadModelConfig {
  SileroVadModelConfig silero_vad;
  int32_t sample_rate;
  int32_t num_threads;
  const char* provider;
  int32_t debug;
  SileroVadModelConfig ten_vad;  // the same fields for the other model family
};
static_assert(sizeof(VadModelConfig) == 88);

struct SpeechSegment {
  int32_t start;
  float* samples;
  int32_t n;
};

struct VoiceActivityDetector;

// ---- offline text-to-speech -----------------------------------------------------------------

struct OfflineTtsVitsModelConfig {
  const char* model;
  const char* lexicon;
  const char* tokens;
  const char* data_dir;
  float noise_scale;
  float noise_scale_w;
  float length_scale;
  const char* dict_dir;
};

struct OfflineTtsMatchaModelConfig {
  const char* acoustic_model;
  const char* vocoder;
  const char* lexicon;
  const char* tokens;
  const char* data_dir;
  float noise_scale;
  float length_scale;
  const char* dict_dir;
};

struct OfflineTtsKokoroModelConfig {
  const char* model;
  const char* voices;
  const char* tokens;
  const char* data_dir;
  float length_scale;
  const char* dict_dir;
  const char* lexicon;
  const char* lang;
};

struct OfflineTtsKittenModelConfig {
  const char* model;
  const char* voices;
  const char* tokens;
  const char* data_dir;
  float length_scale;
  const char* lexicon;
};

struct OfflineTtsZipvoiceModelConfig {
  const char* tokens;
  const char* encoder;
  const char* decoder;
  const char* vocoder;
  const char* data_dir;
  const char* lexicon;
  float feat_scale;
  float t_shift;
  float target_rms;
  float guidance_scale;
};

struct OfflineTtsPocketModelConfig {
  const char* lm_flow;
  const char* lm_main;
  const char* encoder;
  const char* decoder;
  const char* text_conditioner;
  const char* vocab_json;
  const char* token_scores_json;
  int32_t voice_embedding_cache_capacity;
};

struct OfflineTtsSupertonicModelConfig {
  const char* duration_predictor;
  const char* text_encoder;
  const char* vector_estimator;
  const char* vocoder;
  const char* tts_json;
  const char* unicode_indexer;
  const char* voice_style;
};

struct OfflineTtsModelConfig {
  OfflineTtsVitsModelConfig vits;
  int32_t num_threads;
  int32_t debug;
  const char* provider;
  OfflineTtsMatchaModelConfig matcha;
  OfflineTtsKokoroModelConfig kokoro;
  OfflineTtsKittenModelConfig kitten;
  OfflineTtsZipvoiceModelConfig zipvoice;
  OfflineTtsPocketModelConfig pocket;
  OfflineTtsSupertonicModelConfig supertonic;
};

struct OfflineTtsConfig {
  OfflineTtsModelConfig model;
  const char* rule_fsts;
  int32_t max_num_sentences;
  const char* rule_fars;
  float silence_scale;
};
static_assert(sizeof(OfflineTtsConfig) == 456);

struct GeneratedAudio {
  const float* samples;
  int32_t n;
  int32_t sample_rate;
};

struct GenerationConfig {
  float silence_scale;
  float speed;
  int32_t sid;
  const float* reference_audio;
  int32_t reference_audio_len;
  int32_t reference_sample_rate;
  const char* reference_text;
  int32_t num_steps;
  const char* extra;
  // Input given as phoneme code points or as model tokens in place of the text; each is used
  // only when both pointers are set and its count is positive. Left empty here.
  const void* phoneme_input[2];
  int32_t phoneme_input_count;
  const void* token_input[2];
  int32_t token_input_count;
};
static_assert(sizeof(GenerationConfig) == 104);

// Called as the engine produces audio; returning 0 stops the generation, 1 goes on.
using ProgressCallback = int32_t (*)(const float* samples, int32_t n, float progress, void* arg);

struct OfflineTts;

// ---- entry points -----------------------------------------------------------------------------

extern "C" {
using GetVersionStrFn = const char* ();

using CreateOfflineRecognizerFn = const OfflineRecognizer* (const OfflineRecognizerConfig*);
using DestroyOfflineRecognizerFn = void(const OfflineRecognizer*);
using CreateOfflineStreamFn = const OfflineStream* (const OfflineRecognizer*);
using DestroyOfflineStreamFn = void(const OfflineStream*);
using AcceptWaveformOfflineFn = void(const OfflineStream*, int32_t sample_rate, const float* samples, int32_t n);
using DecodeOfflineStreamFn = void(const OfflineRecognizer*, const OfflineStream*);
using GetOfflineStreamResultAsJsonFn = const char* (const OfflineStream*);
using DestroyOfflineStreamResultJsonFn = void(const char*);

using CreateVoiceActivityDetectorFn = const VoiceActivityDetector* (const VadModelConfig*, float buffer_seconds);
using DestroyVoiceActivityDetectorFn = void(const VoiceActivityDetector*);
using VadAcceptWaveformFn = void(const VoiceActivityDetector*, const float* samples, int32_t n);
using VadEmptyFn = int32_t(const VoiceActivityDetector*);
using VadFrontFn = const SpeechSegment* (const VoiceActivityDetector*);
using VadStepFn = void(const VoiceActivityDetector*);  // pop, flush, reset
using DestroySpeechSegmentFn = void(const SpeechSegment*);

using CreateOfflineTtsFn = const OfflineTts* (const OfflineTtsConfig*);
using DestroyOfflineTtsFn = void(const OfflineTts*);
using OfflineTtsQueryFn = int32_t(const OfflineTts*);  // sample rate, number of speakers
using OfflineTtsGenerateWithConfigFn = const GeneratedAudio* (const OfflineTts*, const char* text,
                                                               const GenerationConfig*, ProgressCallback, void* arg);
using DestroyGeneratedAudioFn = void(const GeneratedAudio*);
}

}  // namespace zanvel::speech::sherpa
