import { Component } from "react";
import type { ReactNode } from "react";
import { useLocation, useNavigate } from "react-router";
import { Button } from "./Button";

interface BoundaryProps {
  /** A change of this key (the in-page address) clears a caught failure. */
  resetKey: string;
  onBack: () => void;
  children: ReactNode;
}

interface BoundaryState {
  failure: { error: unknown } | null;
}

function failureText(error: unknown): string {
  if (error instanceof Error) return error.stack || String(error);
  return String(error);
}

class FailureBoundary extends Component<BoundaryProps, BoundaryState> {
  state: BoundaryState = { failure: null };

  static getDerivedStateFromError(error: unknown): BoundaryState {
    return { failure: { error } };
  }

  componentDidUpdate(previous: BoundaryProps): void {
    if (this.state.failure && previous.resetKey !== this.props.resetKey) {
      this.setState({ failure: null });
    }
  }

  private back = () => {
    this.props.onBack();
    this.setState({ failure: null });
  };

  render() {
    const { failure } = this.state;
    if (!failure) return this.props.children;
    return (
      <div role="alert" className="mx-auto flex max-w-2xl flex-col gap-3 p-8">
        <h1 className="text-lg font-semibold">Something broke on this screen</h1>
        <p className="text-sm text-muted-foreground">
          Go back and retry. If it keeps happening, send this to support:
        </p>
        <pre className="max-h-96 overflow-auto rounded-md border border-border bg-muted p-3 font-mono text-xs whitespace-pre-wrap [overflow-wrap:anywhere]">
          {failureText(failure.error)}
        </pre>
        <div>
          <Button variant="outline" onClick={this.back}>
            Back to campaigns
          </Button>
        </div>
      </div>
    );
  }
}

/**
 * Contains a drawing failure of the screen inside it: the screen is replaced by
 * a panel with the failure and a way back to the campaign list. Moving to
 * another address draws the screen afresh.
 */
export function ScreenBoundary({ children }: { children: ReactNode }) {
  const location = useLocation();
  const navigate = useNavigate();
  return (
    <FailureBoundary resetKey={location.pathname} onBack={() => navigate("/campaigns")}>
      {children}
    </FailureBoundary>
  );
}
