// A loadable DLL that lacks SkinH_AttachRes, for the skin loader's test.
extern "C" __declspec(dllexport) int SomethingElse() { return 0; }
