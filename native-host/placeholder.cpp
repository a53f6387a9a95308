// The host's modules live beside this file.
namespace tessaravine::host {}
