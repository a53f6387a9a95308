// The desktop application's modules live beside this file.
namespace tessaravine::app {}
