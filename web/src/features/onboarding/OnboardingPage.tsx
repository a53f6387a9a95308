import { useNavigate } from "react-router";
import { useTranslation } from "react-i18next";
import { Button } from "@/components/Button";
import { useSettingsStore } from "@/stores/settings";

// First-visit screen: marks onboarding done and opens the bookmarks.
export default function OnboardingPage() {
  const { t } = useTranslation("settings");
  const navigate = useNavigate();
  const setOnboardingCompleted = useSettingsStore((s) => s.setOnboardingCompleted);
  return (
    <main className="flex min-h-screen flex-col items-center justify-center gap-4 bg-gradient-to-b from-blue-50 to-white p-8 text-center dark:from-slate-900 dark:to-slate-950 dark:text-gray-100">
      <img src="/logo.png" alt="" className="h-20 w-20" />
      <h1 className="text-3xl font-bold">{t("onboarding.welcome")}</h1>
      <p className="text-gray-600 dark:text-gray-300">{t("onboarding.subtitle")}</p>
      <Button
        onClick={() => {
          setOnboardingCompleted(true);
          navigate("/");
        }}
      >
        {t("onboarding.startButton")}
      </Button>
    </main>
  );
}
